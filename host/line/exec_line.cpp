// exec_line.cpp - a program run on a new pty as the remote side (exec:COMMAND).
//
// The user typed the command, so /bin/sh -c runs it, in its own session with the pty's raw
// slave as its controlling terminal and stdin/stdout/stderr; it inherits no other descriptor
// of ours. The line ends when the last holder of the slave closes it (the master reads EIO).
// Closing the line hangs up the terminal, then waits a bounded time before killing the
// program's process group; the child is always reaped, never left a zombie.
#include "line/fd_line.h"
#include "line/line_kinds.h"
#include "line/pty_pair.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace mirravane {

namespace {

constexpr int kExitGraceMs = 1000;  // after the hangup, before SIGKILL
constexpr int kEndedWaitMs = 200;   // after EIO, for the exit status to appear

class ExecLine final : public FdLine {
 public:
  ExecLine(UniqueFd master, SysIo& io, std::string command, pid_t pid)
      : FdLine(std::move(master), io, false), command_(std::move(command)), pid_(pid) {}

  ~ExecLine() override {
    CloseFd();  // hangs up the slave: SIGHUP to the program's session
    if (Reap(0)) return;
    kill(-pid_, SIGHUP);
    kill(-pid_, SIGCONT);
    if (Reap(kExitGraceMs)) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  LineIo Read(std::span<std::byte> buffer) override {
    LineIo io = FdLine::Read(buffer);
    if (io.ended()) Reap(kEndedWaitMs);
    return io;
  }

  std::string Description() const override { return "exec: " + command_; }

  std::string Explain(const LineIo& io) const override {
    if (io.status != LineStatus::kClosed) return Line::Explain(io);
    std::string what = "the program closed its terminal";
    if (status_known_ && WIFEXITED(status_))
      what = "the program ended (exit status " + std::to_string(WEXITSTATUS(status_)) + ")";
    if (status_known_ && WIFSIGNALED(status_))
      what = "the program was killed by signal " + std::to_string(WTERMSIG(status_));
    return Description() + ": " + what;
  }

 protected:
  LineIo DoWrite(std::span<const std::byte> data, int stall_ms) override {
    LineIo io = FdLine::DoWrite(data, stall_ms);
    if (io.ended()) Reap(kEndedWaitMs);
    return io;
  }

 private:
  // True once the child is reaped; waits up to wait_ms for it to exit.
  bool Reap(int wait_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (!reaped_) {
      pid_t r = waitpid(pid_, &status_, WNOHANG);
      if (r == pid_) {
        reaped_ = status_known_ = true;
      } else if (r < 0 && errno == ECHILD) {
        reaped_ = true;  // the host ignores SIGCHLD, so the kernel reaped it; no status
      } else if (r < 0 && errno == EINTR) {
        continue;
      } else if (std::chrono::steady_clock::now() >= until) {
        return false;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return true;
  }

  std::string command_;
  pid_t pid_;
  bool reaped_ = false;
  bool status_known_ = false;
  int status_ = 0;
};

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void RunChild(int slave, const char* command) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  if (slave <= STDERR_FILENO) slave = fcntl(slave, F_DUPFD, STDERR_FILENO + 1);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(slave, STDERR_FILENO);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);  // undo ignored signals
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  close_range(STDERR_FILENO + 1, ~0U, 0);
  execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

std::unique_ptr<Line> OpenExecLine(const std::string& command, SysIo& io, std::string* error) {
  PtyPair pair;
  if (!OpenRawPtyPair(&pair, error)) {
    *error = "exec: " + command + ": " + *error;
    return nullptr;
  }
  pid_t pid = fork();
  if (pid < 0) {
    *error = "exec: " + command + ": fork: " + ErrnoText(errno);
    return nullptr;
  }
  if (pid == 0) RunChild(pair.slave.get(), command.c_str());
  pair.slave.Reset();  // the child holds the slave now; its last close ends the line
  return std::make_unique<ExecLine>(std::move(pair.master), io, command, pid);
}

}  // namespace mirravane
