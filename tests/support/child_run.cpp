// child_run.cpp - fork, execve and a poll loop over the child's two output pipes.
//
// The loop ends when both pipes are closed; the deadline kills the child first. A signal the
// caller asked for is sent on its own time within the same loop. wait4 gives the
// exit status and the child's own resource use in one call.
#include "child_run.h"

#include "hermetic_home.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace testsupport {

std::string HostProgram() { return std::string(MIRRAVANE_BIN_DIR) + "/mirravane"; }

// A last line without a newline is not counted: "a\nb" gives 1.
int Lines(std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

ChildResult RunChild(const std::string& program, const ChildOptions& run) {
  RequireHermeticHome();
  // Returned as it stands when a pipe or the fork fails: status -1 with timed_out false, which
  // tells it from a child killed for its time.
  ChildResult r;
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    // An inherited variable is left out when the caller sets the same name, so the child never
    // finds two entries for it. With "HOME=/x" in run.env, the inherited HOME is dropped and the
    // caller's is appended below.
    bool replaced = std::any_of(run.env.begin(), run.env.end(), [&](const std::string& s) {
      return std::string_view(s).substr(0, s.find('=')) == name;
    });
    // The tester's own configuration file stays out, unless the test names one.
    if (!replaced && name != "MIRRAVANE_CONFIG") env_strings.emplace_back(entry);
  }
  env_strings.insert(env_strings.end(), run.env.begin(), run.env.end());
  if (std::none_of(run.env.begin(), run.env.end(),
                   [](const std::string& s) { return s.starts_with("MIRRAVANE_CONFIG="); }))
    env_strings.emplace_back("MIRRAVANE_CONFIG=");
  // These pointers lead into env_strings, so that vector must be complete by now: adding to it
  // later could move the strings. The same holds for argv and arg_strings.
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings = {program};
  arg_strings.insert(arg_strings.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return r;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return r;
  }
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(null_in, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(null_in);
  // The parent has to give up its copies of the write ends. While it held them, read would never
  // report the end of the output and the loop would run on to the deadline.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return r;
  }
  // Nothing reads the pipes until this returns, and the time it takes counts towards the timeout
  // and the signal's delay, both measured from before the fork.
  if (run.on_start) run.on_start(pid);

  const auto deadline = start + std::chrono::seconds(run.timeout_s);
  const auto signal_due = start + std::chrono::milliseconds(run.signal_after_ms);
  // With no signal asked for it counts as sent already, so the loop neither sends one nor shortens
  // its wait for it.
  bool signal_sent = run.signal == 0;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::vector<char> buf(1 << 16);
  for (int open_fds = 2; open_fds > 0;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      r.timed_out = true;
      break;
    }
    // The wait is the shortest of the time left, one second and the time until the signal. With
    // 45000 ms left and a signal due in 300 ms, poll waits 300 at most, so the signal goes out on
    // time even if the child is silent.
    long long wait_ms = std::min<long long>(left.count(), 1000);
    if (!signal_sent) {
      const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
          signal_due - std::chrono::steady_clock::now());
      if (until.count() <= 0) {
        kill(pid, run.signal);
        signal_sent = true;
      } else {
        wait_ms = std::min<long long>(wait_ms, until.count());
      }
    }
    if (poll(fds, 2, static_cast<int>(wait_ms)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf.data(), buf.size());
      // The end of the output also wakes poll, and read then gives 0. Setting the descriptor to -1
      // makes poll pass over the entry, so the other pipe can go on alone.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      const std::string_view got(buf.data(), static_cast<std::size_t>(n));
      if (i == 0 && run.on_out)
        run.on_out(got);
      else
        (i == 0 ? r.out : r.err).append(got);
      if (i == 1 && run.on_err) run.on_err(got);
    }
  }
  // Only leaving the loop early, by the deadline or a poll error, leaves descriptors open here.
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  rusage usage{};
  // A wait broken off by a signal is repeated. Otherwise status would still be 0 and read as a
  // normal exit with 0.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.max_rss_kib = usage.ru_maxrss;
  // The timeout is checked first because the kill would otherwise show as 128 + 9 = 137. A child
  // ended by SIGTERM gives 128 + 15 = 143, as a shell would report it.
  if (r.timed_out)
    r.status = -1;
  else if (WIFEXITED(status))
    r.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.status = 128 + WTERMSIG(status);
  return r;
}

}  // namespace testsupport
