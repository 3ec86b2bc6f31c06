// main.cpp - the module processor: .def -> linker version script + module table source.
//
// Usage: os2def DEF_FILE VERSION_SCRIPT_OUT TABLE_SOURCE_OUT
// Nothing is written when the definition has an error; the error names file and line.
#include <fstream>
#include <iostream>
#include <sstream>

#include "def_file.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << "usage: os2def DEF_FILE VERSION_SCRIPT_OUT TABLE_SOURCE_OUT\n"
                 "Reads a module-definition file and writes the linker's export list and the\n"
                 "module table (name, description, ordinals) as C++ source.\n";
    return 0;
  }
  if (argc != 4) {
    std::cerr << "os2def: expected DEF_FILE VERSION_SCRIPT_OUT TABLE_SOURCE_OUT (see --help)\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "os2def: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  deftool::ParseResult parsed = deftool::ParseDefinition(text.str(), argv[1]);
  if (!parsed.error.empty()) {
    std::cerr << parsed.error << "\n";
    return 1;
  }
  if (!WriteFile(argv[2], deftool::VersionScript(parsed.module)) ||
      !WriteFile(argv[3], deftool::ModuleTableSource(parsed.module))) {
    std::cerr << "os2def: cannot write the output files\n";
    return 1;
  }
  return 0;
}
