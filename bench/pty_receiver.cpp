// pty_receiver.cpp - a raw pty pair and the thread that timestamps what arrives on its master.
//
// The thread blocks in poll(); each wake-up reads all that is waiting (up to 64 KiB) and stamps
// it with one clock reading, so bytes that arrive together share a timestamp, as a receiving
// device would see them. After Finish the thread ends at the first 100 ms without data. With
// the first byte it reads the sender's CPU clock (clock_getcpuclockid), the cost of its start.
#include "pty_receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace bench {
namespace {

constexpr int kQuietMs = 100;
constexpr std::size_t kReadSize = 64 * 1024;

bool MakeRaw(int fd, const char* side, std::string* error) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    *error = std::string("tcgetattr on the pty ") + side + ": " + std::strerror(errno);
    return false;
  }
  cfmakeraw(&tio);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    *error = std::string("tcsetattr on the pty ") + side + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool OpenRawPty(PtyPair* pty, std::string* error) {
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.valid()) {
    *error = std::string("posix_openpt: ") + std::strerror(errno);
    return false;
  }
  char name[PATH_MAX];
  if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0 ||
      ptsname_r(master.get(), name, sizeof name) != 0) {
    *error = std::string("pty set-up: ") + std::strerror(errno);
    return false;
  }
  UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.valid()) {
    *error = std::string(name) + ": " + std::strerror(errno);
    return false;
  }
  if (!MakeRaw(slave.get(), "slave", error) || !MakeRaw(master.get(), "master", error)) {
    return false;
  }
  pty->master = std::move(master);
  pty->slave = std::move(slave);
  pty->slave_path = name;
  return true;
}

Receiver::Receiver(int master_fd, bool record_arrivals, std::vector<StreamMatcher>* matchers)
    : fd_(master_fd), record_(record_arrivals), matchers_(matchers) {
  thread_ = std::thread([this] { Run(); });
}

Receiver::~Receiver() {
  finish_.store(true);
  if (thread_.joinable()) thread_.join();
}

void Receiver::WatchCpuOf(pid_t pid) {
  clockid_t clock{};
  if (clock_getcpuclockid(pid, &clock) != 0) return;
  sender_clock_ = clock;
  watching_.store(true);  // publishes sender_clock_ to the receiving thread
}

ReceiveResult Receiver::Finish() {
  finish_.store(true);
  if (thread_.joinable()) thread_.join();
  return std::move(result_);
}

void Receiver::Run() {
  std::vector<unsigned char> buffer(kReadSize);
  for (;;) {
    pollfd pfd{fd_, POLLIN, 0};
    int ready = poll(&pfd, 1, kQuietMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      result_.error = std::string("poll: ") + std::strerror(errno);
      return;
    }
    if (ready == 0) {
      if (finish_.load()) return;
      continue;
    }
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    std::int64_t now = MonotonicNs();
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      result_.error = std::string("read from the pty: ") + std::strerror(errno);
      return;
    }
    if (n == 0) {
      if (finish_.load()) return;
      continue;
    }
    std::span<const unsigned char> got(buffer.data(), static_cast<std::size_t>(n));
    for (StreamMatcher& matcher : *matchers_) matcher.Feed(got);
    if (result_.first_ns < 0) {
      result_.first_ns = now;
      timespec cpu{};
      if (watching_.load() && clock_gettime(sender_clock_, &cpu) == 0) {
        result_.first_byte_cpu_ns =
            static_cast<std::int64_t>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec;
      }
    }
    result_.last_ns = now;
    result_.bytes += static_cast<std::uint64_t>(n);
    if (record_) result_.arrivals.push_back(Arrival{now, static_cast<std::uint32_t>(n)});
  }
}

}  // namespace bench
