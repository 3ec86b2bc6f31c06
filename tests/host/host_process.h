// host_process.h - runs the real mirravane program as a child process and collects its exit
// status and output, the way a user or a script meets it.
#pragma once

#include <string>
#include <vector>

namespace hosttest {

struct Result {
  int status = -1;  // exit status, 128 + signal, or -1 when killed for its time
  std::string out;
  std::string err;
};

// Runs bin/mirravane with `args`, `env` entries ("NAME=value") added to the environment and
// standard input from /dev/null; gives up after timeout_s seconds (the child is killed).
Result RunHost(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               int timeout_s = 60);

// As RunHost, sending `sig` to the program `after_ms` milliseconds after it started.
Result RunHostWithSignal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         int sig, int after_ms, int timeout_s = 60);

}  // namespace hosttest
