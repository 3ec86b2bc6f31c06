// slow_upload_options.h - the command line of bench_slow_upload.
//
// Parsing has no side effects. The defaults make the whole benchmark take a few minutes:
// the search runs on a short script of the same kind, the rounds on the full one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device_model.h"

namespace bench {

struct SlowUploadOptions {
  int rounds = 3;                    // runs of each sender's best setting on the full script
  std::size_t script_bytes = 10240;  // the script typed into the device
  std::size_t search_bytes = 2560;   // the shorter one the search probes with
  std::vector<std::string> senders;  // by name; empty: all
  std::string mirravane;             // paths; empty: beside this program / on PATH
  std::string ascii_xfr;
  DeviceParams device;
  double timeout_s = 300;  // longest one run may take
  bool keep_temp = false;
  bool help = false;
};

bool ParseSlowUploadOptions(int argc, char** argv, SlowUploadOptions* options, std::string* error);
std::string SlowUploadUsage();

}  // namespace bench
