// child_process.cpp - posix_spawn with redirected streams, and wait4 for the child's own usage.
//
// The environment is the harness's with the extra entries replacing same-named ones. Waiting
// polls wait4 every 2 ms: simple, and the harness's wake-ups cost the child nothing.
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string_view>

#include "pty_receiver.h"

// Runs one program to its end and reports how it ended and what it used. RunChild prepares the
// arguments and environment, spawns the child, then alternates a non-blocking wait4 with a short
// sleep until the child is reaped. DescribeOutcome turns the filled result into a phrase, and
// FirstLine can add a message from a log.
extern char** environ;

namespace bench {
namespace {

// Names are compared up to the '=', so an extra "A=2" drops an inherited "A=1" but keeps "AB=1".
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || name_of(x) == name_of(entry);
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers borrow the strings' own buffers, so the strings must outlive them unchanged; the
// closing null marks the end of the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

double Seconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

}  // namespace

ChildResult RunChild(const ChildCommand& wanted) {
  ChildResult result;
  if (wanted.argv.empty()) {
    result.error = "no program";
    return result;
  }
  // Copies, because posix_spawn takes pointers to non-const characters and `wanted` is const.
  std::vector<std::string> args = wanted.argv;
  std::vector<std::string> env = MergedEnvironment(wanted.extra_env);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);

  // O_NOCTTY keeps a pty slave from becoming the child's controlling terminal when it is opened.
  int out_flags = O_WRONLY | O_NOCTTY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, wanted.stdin_path.c_str(), O_RDONLY | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, wanted.stdout_path.c_str(), out_flags, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, wanted.stderr_path.c_str(), out_flags, 0600);

  std::int64_t start = MonotonicNs();
  result.start_ns = start;
  pid_t pid = -1;
  // The error comes back as the return value, not in errno. argv[0] is used as a path, without a
  // PATH search.
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.error = wanted.argv[0] + ": " + std::strerror(rc);
    return result;
  }
  result.started = true;
  if (wanted.on_spawn) wanted.on_spawn(pid);

  int status = 0;
  rusage usage{};
  const timespec tick{0, 2000000L};
  for (;;) {
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      result.error = std::string("wait4: ") + std::strerror(errno);
      return result;
    }
    // After a kill the loop goes on until wait4 reaps the child, which also delivers its usage.
    // The two flags allow one kill only and keep its first reason; the time limit wins when both
    // apply.
    if (!result.timed_out && !result.stopped) {
      if ((MonotonicNs() - start) / 1e9 > wanted.timeout_s) {
        result.timed_out = true;
        kill(pid, SIGKILL);
      } else if (wanted.stop != nullptr && wanted.stop->load()) {
        result.stopped = true;
        kill(pid, SIGKILL);
      }
    }
    nanosleep(&tick, nullptr);
  }
  // Taken after the poll that found the child gone, so it can include up to about one sleep beyond
  // the real end.
  result.wall_s = (MonotonicNs() - start) / 1e9;
  result.exited = WIFEXITED(status);
  if (result.exited) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.user_s = Seconds(usage.ru_utime);
  result.sys_s = Seconds(usage.ru_stime);
  result.maxrss_kib = usage.ru_maxrss;
  return result;
}

// The order matters: a killed child normally also carries signal 9, so the time limit and the stop
// are tested before the signal. A failed wait4 leaves a started child with neither exit nor
// signal, and its error is returned last.
std::string DescribeOutcome(const ChildResult& result) {
  if (!result.started) return "did not start: " + result.error;
  if (result.timed_out) return "timed out";
  if (result.stopped) return "stopped";
  if (result.exited) return "exit " + std::to_string(result.exit_status);
  if (result.signal != 0) return "signal " + std::to_string(result.signal);
  return result.error.empty() ? "unknown end" : result.error;
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace bench
