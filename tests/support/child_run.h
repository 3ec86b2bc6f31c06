// child_run.h - runs the real mirravane as a child process, as a user or script would, and
// tells what it printed, how it ended and what it cost (CPU, peak memory).
//
// The environment and argument arrays are built before fork, so the child calls nothing but
// dup2 and execve between fork and exec: safe while the test has threads of its own. A child
// that outlives its time is killed, never waited on forever.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct ChildOptions {
  std::vector<std::string> args;  // after the program's name
  std::vector<std::string> env;   // "NAME=value", added to (or replacing in) this environment
  int timeout_s = 60;
  int signal = 0;  // when not 0, sent to the child signal_after_ms after it started
  int signal_after_ms = 0;
  // When set, standard output goes here as it arrives instead of into ChildResult::out.
  std::function<void(std::string_view)> on_out;
  // When set, called with standard error as it arrives; it still collects in ChildResult::err.
  std::function<void(std::string_view)> on_err;
  // Called once the child runs (e.g. to watch /proc/PID).
  std::function<void(pid_t)> on_start;
};

struct ChildResult {
  int status = -1;  // exit status, 128 + signal, or -1 when killed for its time
  bool timed_out = false;
  std::string out, err;
  double seconds = 0;      // wall time from start to exit
  double cpu_seconds = 0;  // user + system
  long max_rss_kib = 0;    // ru_maxrss of the child
};

// Runs `program` (a full path) as run says; standard input is /dev/null.
ChildResult RunChild(const std::string& program, const ChildOptions& run);

// bin/mirravane of this build.
std::string HostProgram();

// The count of newlines in text.
int Lines(std::string_view text);

}  // namespace testsupport
