// line_test_util.h - small helpers the line tests share.
//
// Byte patterns, bounded reads, a cooked pty that stands for a serial device, a temporary
// folder for lock files, child processes and their end. The reads wait in poll for as long as a
// slow machine could need; the bound only turns a hang into a failure and is never what a test
// measures.
#pragma once

#include "line/line.h"
#include "line/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mirravane::testing {

inline constexpr int kHangGuardMs = 20000;

inline LineChoice ParamsOf(LineKind kind, std::string path = {}, LineSettings settings = {}) {
  LineChoice wanted;
  wanted.kind = kind;
  wanted.path = std::move(path);
  wanted.settings = settings;
  return wanted;
}

inline std::vector<std::byte> Bytes(std::string_view text) {
  std::vector<std::byte> out;
  for (char c : text) out.push_back(static_cast<std::byte>(c));
  return out;
}

inline std::vector<std::byte> AllByteValues(int repeat = 1) {
  std::vector<std::byte> out;
  for (int r = 0; r < repeat; ++r)
    for (int b = 0; b < 256; ++b) out.push_back(static_cast<std::byte>(b));
  return out;
}

// A pattern that shows a lost, repeated or reordered byte.
inline std::vector<std::byte> Pattern(std::size_t size) {
  std::vector<std::byte> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::byte>((i * 7) ^ (i >> 8));
  return out;
}

inline bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, kHangGuardMs) > 0;
}

// Reads from the line until size bytes came, or the line ended.
inline std::vector<std::byte> ReadFromLine(Line& line, std::size_t size, LineIo* last = nullptr) {
  std::vector<std::byte> got;
  std::vector<std::byte> buffer(4096);
  LineIo io;
  while (got.size() < size) {
    if (!WaitReadable(line.Fd())) {
      ADD_FAILURE() << "line " << line.Description() << " stayed silent";
      break;
    }
    io = line.Read(std::span(buffer).first(std::min(buffer.size(), size - got.size())));
    if (io.ended()) break;
    got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(io.count));
  }
  if (last) *last = io;
  return got;
}

// Reads until the line ends; returns what came before.
inline std::vector<std::byte> ReadToEnd(Line& line, LineIo* end) {
  std::vector<std::byte> got;
  std::vector<std::byte> buffer(4096);
  for (;;) {
    if (!WaitReadable(line.Fd())) {
      ADD_FAILURE() << "line " << line.Description() << " did not end";
      return got;
    }
    LineIo io = line.Read(buffer);
    if (io.ended()) {
      *end = io;
      return got;
    }
    got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(io.count));
  }
}

// Reads exactly size bytes from a plain descriptor (a pty's other side, a socket).
inline std::vector<std::byte> ReadFromFd(int fd, std::size_t size) {
  std::vector<std::byte> got(size);
  std::size_t have = 0;
  while (have < size) {
    if (!WaitReadable(fd)) {
      ADD_FAILURE() << "descriptor stayed silent after " << have << " of " << size << " bytes";
      break;
    }
    ssize_t n = read(fd, got.data() + have, size - have);
    if (n <= 0) {
      ADD_FAILURE() << "descriptor ended after " << have << " of " << size << " bytes";
      break;
    }
    have += static_cast<std::size_t>(n);
  }
  got.resize(have);
  return got;
}

inline void WriteToFd(int fd, std::span<const std::byte> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    ASSERT_GT(n, 0) << "write to descriptor failed";
    done += static_cast<std::size_t>(n);
  }
}

// A pty left as the system makes it (cooked), the state a device line must restore. The
// slave stands for the serial device, the master for the other end of the cable.
struct CookedPty {
  CookedPty() {
    master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(master.valid());
    EXPECT_EQ(grantpt(master.get()), 0);
    EXPECT_EQ(unlockpt(master.get()), 0);
    char buffer[128];
    EXPECT_EQ(ptsname_r(master.get(), buffer, sizeof buffer), 0);
    name = buffer;
    slave.Reset(open(buffer, O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(slave.valid());
    EXPECT_EQ(tcgetattr(slave.get(), &original), 0);
    EXPECT_NE(original.c_lflag & ICANON, 0u);
  }
  termios Now() const {
    termios t{};
    EXPECT_EQ(tcgetattr(slave.get(), &t), 0);
    return t;
  }
  void ExpectOriginal() const {
    termios t = Now();
    EXPECT_EQ(t.c_iflag, original.c_iflag);
    EXPECT_EQ(t.c_oflag, original.c_oflag);
    EXPECT_EQ(t.c_cflag, original.c_cflag);
    EXPECT_EQ(t.c_lflag, original.c_lflag);
    EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&original));
  }
  // Unplugs the device: both ends close and the node goes away.
  void Unplug() {
    slave.Reset();
    master.Reset();
  }
  // "pts_5" for /dev/pts/5, as lock files name it.
  std::string LockName() const { return "LCK.." + name.substr(5, 3) + "_" + name.substr(9); }
  UniqueFd master, slave;
  std::string name;
  termios original{};
};

// A fresh folder, removed with what it holds.
struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "line_test.XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : "";
    EXPECT_FALSE(path.empty());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// MIRRAVANE_LOCK_DIR pointing at a folder of the test's own while it lives.
struct ScopedLockDir {
  explicit ScopedLockDir(const std::string& dir) {
    if (const char* was = getenv("MIRRAVANE_LOCK_DIR")) old = was;
    setenv("MIRRAVANE_LOCK_DIR", dir.c_str(), 1);
  }
  ~ScopedLockDir() {
    if (old) {
      setenv("MIRRAVANE_LOCK_DIR", old->c_str(), 1);
    } else {
      unsetenv("MIRRAVANE_LOCK_DIR");
    }
  }
  std::optional<std::string> old;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// "       812\n": a process id as an HDB lock file holds it.
inline std::string LockContent(pid_t pid) {
  std::string digits = std::to_string(pid);
  return std::string(10 - digits.size(), ' ') + digits + "\n";
}

// A child process running `sleep 60` until the object goes; killed and reaped then.
struct Sleeper {
  Sleeper() {
    int ready[2];
    EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
    pid = fork();
    if (pid == 0) {
      execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    EXPECT_GT(pid, 0);
    close(ready[1]);
    char ignored;
    while (read(ready[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);  // end of file: the exec happened, and /proc shows "sleep"
  }
  ~Sleeper() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
};

// The id of a process that has ended and been reaped: no process has it now.
inline pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Gone for good: no such process, or a zombie left to a reaper that is not ours to be.
inline bool ProcessGone(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::size_t paren = line.rfind(')');
  return paren != std::string::npos && line.substr(paren + 2, 1) == "Z";
}

inline bool GoneSoon(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
  while (!ProcessGone(pid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace mirravane::testing
