// rc_compiler.h - the resource compiler as a library: script text in, resources out.
//
// CompileScript reads a resource script that the C preprocessor has already expanded (see
// README.md for the language) and returns each resource as the bytes the platform's loaders
// read. ResourceTableSource turns them into the C++ source of a module's resource table. Neither
// prints or exits; a script error comes back as one "file:line: message" and no resources.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rctool {

struct Resource {
  std::uint32_t type = 0;  // RT_DIALOG, RT_DLGINCLUDE, ...
  std::uint32_t id = 0;
  std::vector<std::uint8_t> data;
  std::string origin;  // "file:line" of the statement that defined it
};

struct CompileResult {
  std::vector<Resource> resources;  // ordered by type, then id
  std::string error;                // empty on success
};

CompileResult CompileScript(std::string_view text, std::string_view file_name);

// The generated source: the data arrays and `os2_resource_table`, the table the module loader
// finds with dlsym. script_name appears only in comments. Equal input gives equal output.
std::string ResourceTableSource(const std::vector<Resource>& resources,
                                std::string_view script_name);

}  // namespace rctool
