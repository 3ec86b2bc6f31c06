// pacing_options.h - the command line of bench_pacing: which sections, tools, delays and sizes.
//
// Parsing has no side effects; defaults are chosen so the whole benchmark takes a few minutes
// and each paced run stays under about ten seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct PacingOptions {
  int rounds = 3;
  std::vector<int> delays{1, 2, 5, 20};
  std::uint64_t bytes = 400;       // file size of the paced runs ...
  std::uint64_t slow_bytes = 200;  // ... and of those at a delay of slow_from ms or more
  int slow_from = 10;
  std::uint32_t echo = 1;  // mirravane's echo switch in the paced runs
  std::uint64_t throughput_bytes = 1 << 20;
  std::uint64_t large_bytes = 100ULL << 20;
  bool skip_large = false;
  bool startup = true;  // the start-up figures (also run by pacing)
  bool pacing = true;
  bool throughput = true;
  bool memory = true;
  bool use_mirravane = true;
  bool use_ascii_xfr = true;
  bool use_plain = true;
  std::string mirravane;  // paths; empty: beside this program / on PATH
  std::string ascii_xfr;
  std::string plain;
  double timeout_s = 600;
  bool keep_temp = false;
  bool help = false;
};

bool ParsePacingOptions(int argc, char** argv, PacingOptions* options, std::string* error);
std::string PacingUsage();

}  // namespace bench
