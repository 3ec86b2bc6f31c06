// exec_line.cpp - a program run on a new pty as the remote side (exec:COMMAND, exec-raw:COMMAND).
//
// The user typed the command, so /bin/sh -c runs it, in its own session with the pty's slave
// as its controlling terminal and stdin/stdout/stderr; it inherits no other descriptor of ours.
// exec: gives it a terminal as a person's would be (echo, line editing, NL as CR NL) with a
// window size; exec-raw: a raw one that passes every byte unchanged. The line ends when the
// last holder of the slave closes it (the master reads EIO). Closing the line hangs up the
// terminal, sends SIGHUP and SIGTERM to the program's process group and SIGKILL after a grace
// time; the registry does the same on a fatal signal. The child is reaped, never left a zombie.
#include "line/fd_line.h"
#include "line/line_kinds.h"
#include "line/process_groups.h"
#include "line/pty_pair.h"
#include "line/restore_registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace mirravane {

namespace {

constexpr int kEndedWaitMs = 200;  // after EIO, for the exit status to appear
constexpr int kDefaultRows = 24, kDefaultCols = 80;

// Clamped to what a winsize holds; a size of 0 would tell programs there is no size at all.
void ApplyWindowSize(SysIo& io, int fd, int rows, int cols) {
  auto clamp = [](int v) { return static_cast<unsigned short>(v < 1 ? 1 : v > 65535 ? 65535 : v); };
  winsize size{clamp(rows), clamp(cols), 0, 0};
  io.Ioctl(fd, TIOCSWINSZ, &size);
}

class ExecLine final : public FdLine {
 public:
  ExecLine(UniqueFd master, SysIo& io, std::string command, bool raw, pid_t pid, int slot)
      : FdLine(std::move(master), io, false),
        command_(std::move(command)),
        raw_(raw),
        pid_(pid),
        slot_(slot) {}

  // The slot stays registered until the group is gone, so a fatal signal meanwhile still
  // ends it.
  ~ExecLine() override {
    CloseFd();  // hangs up the slave: SIGHUP to the program's foreground group
    ProcessGroup group{pid_, reaped_};
    EndProcessGroups(&group, 1, kProcessGraceMs);
    RestoreRegistry::Instance().RemoveProcessGroup(slot_);
  }

  void SetWindowSize(int rows, int cols) override { ApplyWindowSize(io(), Fd(), rows, cols); }

  LineIo Read(std::span<std::byte> buffer) override {
    LineIo io = FdLine::Read(buffer);
    if (io.ended()) Reap(kEndedWaitMs);
    return io;
  }

  std::string Description() const override { return (raw_ ? "exec-raw: " : "exec: ") + command_; }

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
        RestoreRegistry::Instance().MarkReaped(slot_);
      } else if (r < 0 && errno == ECHILD) {
        reaped_ = true;  // SIGCHLD ignored, so the kernel reaped it; no status
        RestoreRegistry::Instance().MarkReaped(slot_);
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
  bool raw_;
  pid_t pid_;
  int slot_;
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

std::unique_ptr<Line> OpenExecLine(const std::string& command, bool raw, SysIo& io,
                                   std::string* error) {
  const std::string name = (raw ? "exec-raw: " : "exec: ") + command;
  PtyPair pair;
  if (!OpenPtyPair(&pair, raw ? PtyMode::kRaw : PtyMode::kTerminal, error)) {
    *error = name + ": " + *error;
    return nullptr;
  }
  ApplyWindowSize(io, pair.master.get(), kDefaultRows, kDefaultCols);
  // Signals wait until the child is in the registry, so a fatal one cannot leave it behind.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  pid_t pid = fork();
  if (pid == 0) RunChild(pair.slave.get(), command.c_str());
  const int fork_error = errno;
  const int slot = pid > 0 ? RestoreRegistry::Instance().AddProcessGroup(pid) : -1;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) {
    *error = name + ": fork: " + ErrnoText(fork_error);
    return nullptr;
  }
  pair.slave.Reset();  // the child holds the slave now; its last close ends the line
  return std::make_unique<ExecLine>(std::move(pair.master), io, command, raw, pid, slot);
}

}  // namespace mirravane
