// child_process.h - runs one sender as a child process and measures what it cost.
//
// The child is started with posix_spawn (no copy of the harness is made), its standard
// streams opened on the given paths, and reaped with wait4, whose resource usage belongs to
// that child alone: user and system time, and its peak resident size. A child that outlives
// its time limit, or whose caller says stop, is killed by its own process id and reported as
// such.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct ChildCommand {
  std::vector<std::string> argv;          // argv[0] is the program's path
  std::vector<std::string> extra_env;     // NAME=VALUE, replacing inherited ones
  std::string stdin_path = "/dev/null";   // opened for reading
  std::string stdout_path = "/dev/null";  // opened for writing: a pty slave, or a log file
  std::string stderr_path = "/dev/null";  // (created or truncated; a tty ignores both)
  double timeout_s = 120;
  // Called in the harness right after the child exists, before waiting (with its pid).
  std::function<void(pid_t)> on_spawn;
  // When set and it turns true, the child is killed: a run already judged need not go on.
  const std::atomic<bool>* stop = nullptr;
};

struct ChildResult {
  bool started = false;
  std::string error;  // why it did not start
  bool exited = false;
  int exit_status = -1;
  int signal = 0;
  bool timed_out = false;
  bool stopped = false;  // killed because `stop` turned true
  double user_s = 0;
  double sys_s = 0;
  long maxrss_kib = 0;
  double wall_s = 0;
  std::int64_t start_ns = -1;  // CLOCK_MONOTONIC just before the spawn
};

ChildResult RunChild(const ChildCommand& wanted);

// "exit 0", "exit 3", "signal 9", "timed out", "stopped", or why it did not start.
std::string DescribeOutcome(const ChildResult& result);

// The first line of a small log file, or "" when it is empty or missing.
std::string FirstLine(const std::string& path);

}  // namespace bench
