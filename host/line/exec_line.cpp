// exec_line.cpp - a program run on a new pty as the remote side (exec:COMMAND, exec-raw:COMMAND).
//
// The user typed the command, so /bin/sh -c runs it; a simple command (no lists, pipes, groups
// or substitutions) is run as "exec COMMAND", so the program itself, not a shell waiting for
// it, is on the line and its exit status is the line's. It runs in its own session with the
// pty's slave as its controlling terminal and stdin/stdout/stderr, inheriting no other
// descriptor of ours. exec: gives it a terminal as a person's would be (echo, line editing, NL
// as CR NL) with a window size; exec-raw: a raw one that passes every byte unchanged. The line
// ends when the last holder of the slave closes it (the master reads EIO). An upload
// (EndWhenPeerLeaves) holds the slave itself, so what the program leaves unread can still be
// counted after it ended; the line then ends when the program does (it is reaped). Closing the
// line hangs up the terminal, sends SIGHUP and SIGTERM to the program's process group and
// SIGKILL after a grace time; the registry does the same on a fatal signal. The child is
// reaped, never left a zombie.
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
#include <string_view>
#include <thread>

namespace mirravane {

namespace {

constexpr int kEndedWaitMs = 200;  // after EIO, for the exit status to appear
constexpr int kDefaultRows = 24, kDefaultCols = 80;

// Whether the shell may replace itself with the command: one simple command, whose first word
// names a program (not an assignment, a reserved word or a builtin of the shell, which exec
// could not run or would run as another program). An operator outside quotes that makes a
// list, a pipeline, a background job or a subshell, or a substitution, keeps the shell.
bool IsSimpleCommand(std::string_view command) {
  char quote = 0;  // the quote we are inside, or 0
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0;
    } else if (c == '\\') {
      ++i;  // the next character is taken as it is (inside double quotes too, near enough)
    } else if (quote == '"') {
      if (c == '"') quote = 0;
      if (c == '`' || (c == '$' && i + 1 < command.size() && command[i + 1] == '(')) return false;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (std::string_view(";&|()`\n").find(c) != std::string_view::npos) {
      return false;
    }
  }
  if (quote != 0) return false;  // let the shell say what is wrong
  const std::size_t start = command.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  const std::size_t end = command.find_first_of(" \t", start);
  const std::string_view first =
      command.substr(start, end == std::string_view::npos ? end : end - start);
  if (first.find_first_of("=<>$\\'\"") != std::string_view::npos) return false;
  // Reserved words, then the builtins of a POSIX shell and of bash.
  constexpr std::string_view kShellWords[] = {
      "!",    "{",        "}",        "[[",    "]]",       "case",   "do",    "done",   "elif",
      "else", "esac",     "fi",       "for",   "function", "if",     "in",    "select", "then",
      "time", "until",    "while",    ".",     ":",        "[",      "alias", "bg",     "break",
      "cd",   "command",  "continue", "echo",  "eval",     "exec",   "exit",  "export", "false",
      "fc",   "fg",       "getopts",  "hash",  "jobs",     "kill",   "local", "printf", "pwd",
      "read", "readonly", "return",   "set",   "shift",    "source", "test",  "times",  "trap",
      "true", "type",     "ulimit",   "umask", "unalias",  "unset",  "wait"};
  for (std::string_view word : kShellWords)
    if (first == word) return false;
  return true;
}

// Clamped to what a winsize holds; a size of 0 would tell programs there is no size at all.
void ApplyWindowSize(SysIo& io, int fd, int rows, int cols) {
  auto clamp = [](int v) { return static_cast<unsigned short>(v < 1 ? 1 : v > 65535 ? 65535 : v); };
  winsize size{clamp(rows), clamp(cols), 0, 0};
  io.Ioctl(fd, TIOCSWINSZ, &size);
}

class ExecLine final : public FdLine {
 public:
  ExecLine(UniqueFd master, SysIo& io, std::string command, std::string slave_name, bool raw,
           pid_t pid, int slot)
      : FdLine(std::move(master), io, false),
        command_(std::move(command)),
        slave_name_(std::move(slave_name)),
        raw_(raw),
        pid_(pid),
        slot_(slot) {}

  // The slot stays registered until the group is gone, so a fatal signal meanwhile still
  // ends it.
  ~ExecLine() override {
    CloseFd();  // hangs up the slave: SIGHUP to the program's foreground group
    held_slave_.Reset();
    ProcessGroup group{pid_, reaped_};
    EndProcessGroups(&group, 1, kProcessGraceMs);
    RestoreRegistry::Instance().RemoveProcessGroup(slot_);
  }

  void SetWindowSize(int rows, int cols) override { ApplyWindowSize(io(), Fd(), rows, cols); }

  LineIo Read(std::span<std::byte> buffer) override {
    if (program_ended_) return {0, LineStatus::kClosed, 0};
    LineIo io = FdLine::Read(buffer);
    if (io.ended()) Reap(kEndedWaitMs);
    if (!io.ok() || io.count > 0 || !held_slave_.valid() || !Reap(0)) return io;
    // The program ended while the line holds its terminal: what it wrote before it ended is
    // all on the master by now, and is read before the end is told.
    io = FdLine::Read(buffer);
    if (io.ok() && io.count == 0) return Ended();
    return io;
  }

  // An upload: the program's terminal is held from now on, so that what the program leaves
  // unread is still there to be counted when it has ended. A terminal that cannot be opened
  // (a program that made it exclusive) is not held; nothing is counted then.
  void EndWhenPeerLeaves() override {
    if (held_slave_.valid() || program_ended_) return;
    held_slave_ = UniqueFd(open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  }
  bool CountsUnreadByPeer() const override { return held_slave_.valid(); }
  std::size_t UnreadByPeer() const override {
    return held_slave_.valid() ? UnreadOnSlave(held_slave_.get()) : 0;
  }
  bool PeerExited() const override { return status_known_ && WIFEXITED(status_); }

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
    // A held terminal would take what is sent after the program ended; nobody reads it.
    if (program_ended_ || (held_slave_.valid() && Reap(0))) return Ended();
    LineIo io = FdLine::DoWrite(data, stall_ms);
    if (io.ended()) Reap(kEndedWaitMs);
    return io;
  }

 private:
  LineIo Ended() {
    program_ended_ = true;
    return {0, LineStatus::kClosed, 0};
  }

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
  std::string slave_name_;
  UniqueFd held_slave_;  // during an upload: the program's terminal, never read or written
  bool program_ended_ = false;
  bool raw_;
  pid_t pid_;
  int slot_;
  bool reaped_ = false;
  bool status_known_ = false;
  int status_ = 0;
};

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void RunChild(int slave, const char* script) {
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
  execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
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
  const std::string script = IsSimpleCommand(command) ? "exec " + command : command;
  // Signals wait until the child is in the registry, so a fatal one cannot leave it behind.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  pid_t pid = fork();
  if (pid == 0) RunChild(pair.slave.get(), script.c_str());
  const int fork_error = errno;
  const int slot = pid > 0 ? RestoreRegistry::Instance().AddProcessGroup(pid) : -1;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) {
    *error = name + ": fork: " + ErrnoText(fork_error);
    return nullptr;
  }
  pair.slave.Reset();  // the child holds the slave now; its last close ends the line
  return std::make_unique<ExecLine>(std::move(pair.master), io, command, std::move(pair.slave_name),
                                    raw, pid, slot);
}

}  // namespace mirravane
