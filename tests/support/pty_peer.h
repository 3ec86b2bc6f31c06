// pty_peer.h - a pseudo-terminal whose slave mirravane opens as its serial device while the
// test, on the master, plays the remote side; and a reader that collects what arrives.
//
// The pair is made raw before anything is written (a cooked pty would rewrite CR and LF and
// drop bytes instead of blocking). Every wait is bounded; the reader stops on request.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class PtyPeer {
 public:
  PtyPeer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    slave_ = name;
    termios t{};
    tcgetattr(master_, &t);
    cfmakeraw(&t);
    tcsetattr(master_, TCSANOW, &t);
  }
  ~PtyPeer() { Close(); }
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  bool ok() const { return master_ >= 0 && !slave_.empty(); }
  int master() const { return master_; }
  const std::string& slave() const { return slave_; }
  // Hangs up the slave: its reader sees EIO, its writer EIO.
  void Close() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

// Collects what a descriptor delivers on a thread of its own until stopped or the end.
class Collector {
 public:
  explicit Collector(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~Collector() { Stop(); }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // Waits up to timeout_ms for at least n bytes; true when they came.
  bool WaitFor(std::size_t n, int timeout_ms = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
      if (size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return size() >= n;
  }
  // Stops after nothing came for quiet_ms (what is still in flight arrives first).
  std::string Finish(int quiet_ms = 200) {
    for (std::size_t last = size();;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
      if (size() == last || ended_) break;
      last = size();
    }
    Stop();
    return got();
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return got_.size();
  }
  std::string got() const {
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  void Run() {
    char buf[65536];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) {
        ended_ = true;
        if (n == 0 || errno != EAGAIN) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      got_.append(buf, static_cast<std::size_t>(n));
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  mutable std::mutex mutex_;
  std::string got_;
  std::thread thread_;
};

}  // namespace testsupport
