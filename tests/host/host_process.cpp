// host_process.cpp - fork/exec of the host with pipes for its three standard streams.
#include "host_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hosttest {

std::string HostPath() { return std::string(MIRRAVANE_BIN_DIR) + "/mirravane"; }

namespace {

Result Run(const std::vector<std::string>& args, const std::vector<std::string>& env,
           const std::string& input, int timeout_s, int sig, int after_ms) {
  int in[2], out[2], err[2];
  Result r;
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    std::string path = HostPath();
    argv.push_back(path.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  close(in[1]);

  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::seconds(timeout_s);
  bool signalled = sig == 0;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    int wait_ms = static_cast<int>(left.count());
    if (!signalled) {
      auto due = start + std::chrono::milliseconds(after_ms);
      auto until = std::chrono::duration_cast<std::chrono::milliseconds>(
          due - std::chrono::steady_clock::now());
      if (until.count() <= 0) {
        kill(pid, sig);
        signalled = true;
      } else {
        wait_ms = std::min(wait_ms, static_cast<int>(until.count()));
      }
    }
    if (poll(fds, 2, wait_ms) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status))
    r.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.status = 128 + WTERMSIG(status);
  return r;
}

}  // namespace

Result RunHost(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& input, int timeout_s) {
  return Run(args, env, input, timeout_s, 0, 0);
}

Result RunHostWithSignal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         int sig, int after_ms, int timeout_s) {
  return Run(args, env, "", timeout_s, sig, after_ms);
}

}  // namespace hosttest
