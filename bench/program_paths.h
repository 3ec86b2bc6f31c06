// program_paths.h - where the benchmarks find the programs they start.
//
// Our own programs sit beside the benchmark in the build's bin/ folder; peers such as
// ascii-xfr are looked up on PATH as a shell would, without running anything.
#pragma once

#include <string>

namespace bench {

// The folder of the running program (from /proc/self/exe), or "." when it cannot be read.
std::string ProgramDir();

// The first executable NAME in a folder of PATH, or "" when there is none.
std::string FindOnPath(const std::string& name);

}  // namespace bench
