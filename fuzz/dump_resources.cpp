// dump_resources.cpp - writes each resource of a preprocessed resource script to its own file,
// TYPE_ID.bin in the given folder, so compiled templates can seed a fuzz corpus.
//
// A maintenance helper of the fuzz build: reads one file, writes files, nothing else.
// Usage: fuzz_dump_resources SCRIPT.rci OUT_DIR
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "rc_compiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fuzz_dump_resources SCRIPT.rci OUT_DIR\n";
    return 2;
  }
  std::ifstream script(argv[1], std::ios::binary);
  if (!script) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  std::ostringstream text;
  text << script.rdbuf();
  rctool::CompileResult result = rctool::CompileScript(text.str(), argv[1]);
  if (!result.error.empty()) {
    std::cerr << result.error << "\n";
    return 1;
  }
  for (const rctool::Resource& r : result.resources) {
    std::string name =
        std::string(argv[2]) + "/" + std::to_string(r.type) + "_" + std::to_string(r.id) + ".bin";
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(r.data.data()),
              static_cast<std::streamsize>(r.data.size()));
    if (!out) {
      std::cerr << name << ": cannot write\n";
      return 1;
    }
    std::cout << name << "\n";
  }
  return 0;
}
