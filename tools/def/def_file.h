// def_file.h - the module-definition file as the module processor understands it.
//
// A .def file names a module (LIBRARY), describes it (DESCRIPTION) and lists its exports with
// ordinals (EXPORTS). Other statements of the format (DATA, CODE, PROTMODE, HEAPSIZE, ...) are
// accepted and have no effect on Linux. Parsing never exits: errors come back as
// "file:line: message" so the tool can print them and fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace deftool {

struct Export {
  std::string name;
  std::uint32_t ordinal = 0;  // 0: none given
};

struct ModuleDefinition {
  std::string name;
  std::string description;
  std::vector<Export> exports;
};

struct ParseResult {
  ModuleDefinition module;
  std::string error;  // empty on success
};

ParseResult ParseDefinition(std::string_view text, std::string_view file_name);

// The linker's version script: the exports and the module's tables global, all else local.
std::string VersionScript(const ModuleDefinition& module);

// C++ source of the module table compiled into the library.
std::string ModuleTableSource(const ModuleDefinition& module);

}  // namespace deftool
