// slow_device.cpp - the device's thread: read, stamp, step the model, write its echo.
//
// Output the line cannot take yet waits in a queue and goes out on POLLOUT, so a sender
// that does not read its echo slows nothing here. After Finish the thread stops once the
// model is idle and the line has been quiet for 100 ms (or after 10 s, whatever comes).
#include "slow_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "pty_receiver.h"

namespace bench {
namespace {

constexpr std::int64_t kQuietNs = 100'000'000;
constexpr std::int64_t kIdleTickNs = 50'000'000;
constexpr std::int64_t kFinishLimitNs = 10'000'000'000;

timespec Duration(std::int64_t ns) {
  ns = std::max<std::int64_t>(ns, 0);
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

SlowDevice::SlowDevice(int master_fd, DeviceParams params, StopWhen stop)
    : fd_(master_fd), model_(std::move(params)), stop_when_(stop) {
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  thread_ = std::thread([this] { Run(); });
}

SlowDevice::~SlowDevice() {
  finish_.store(true);
  if (thread_.joinable()) thread_.join();
}

DeviceRun SlowDevice::Finish() {
  finish_.store(true);
  if (thread_.joinable()) thread_.join();
  return std::move(result_);
}

void SlowDevice::Run() {
  // The device's 0.2 ms steps are timed by ppoll; the default 50 us slack would blur them.
  prctl(PR_SET_TIMERSLACK, 1UL);
  std::vector<unsigned char> buffer(4096);
  std::string pending;  // written by the device, not yet taken by the line
  std::int64_t last_input = MonotonicNs();
  std::int64_t finish_seen = -1;
  for (;;) {
    std::int64_t now = MonotonicNs();
    model_.AdvanceTo(now);
    pending += model_.TakeOutput();
    if (!pending.empty()) {
      ssize_t n = ::write(fd_, pending.data(), pending.size());
      if (n > 0) pending.erase(0, static_cast<std::size_t>(n));
    }
    if (!stop_.load()) {
      if (stop_when_.first_loss && model_.dropped() > 0) {
        result_.lost_early = true;
        stop_.store(true);
      } else if (stop_when_.busy_s > 0 && model_.first_arrival_ns() >= 0 &&
                 now - model_.first_arrival_ns() > stop_when_.busy_s * 1e9) {
        result_.too_long = true;
        stop_.store(true);
      }
    }
    if (finish_.load()) {
      if (finish_seen < 0) finish_seen = now;
      bool quiet = now - last_input >= kQuietNs && model_.Idle();
      if (quiet || now - finish_seen >= kFinishLimitNs) break;
    }
    std::int64_t next = model_.NextEventNs();
    std::int64_t wait = next < 0 ? kIdleTickNs : std::min(next - now, kIdleTickNs);
    pollfd pfd{fd_, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    timespec timeout = Duration(wait);
    int ready = ppoll(&pfd, 1, &timeout, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      result_.error = std::string("ppoll: ") + std::strerror(errno);
      break;
    }
    if (ready == 0) continue;
    if ((pfd.revents & POLLIN) == 0) {
      // A hung-up line (the harness keeps the slave open, so only by accident) would make
      // ppoll return at once: wait out the tick instead of spinning.
      if ((pfd.revents & (POLLHUP | POLLERR)) != 0) nanosleep(&timeout, nullptr);
      continue;
    }
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    std::int64_t arrived = MonotonicNs();
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      result_.error = std::string("read from the pty: ") + std::strerror(errno);
      break;
    }
    if (n == 0) continue;
    last_input = arrived;
    model_.Arrive(arrived, std::span(buffer.data(), static_cast<std::size_t>(n)));
  }
  result_.received = model_.received();
  result_.dropped = model_.dropped();
  result_.first_arrival_ns = model_.first_arrival_ns();
  result_.done_ns = model_.done_ns();
  result_.lines = model_.lines();
  result_.partial_line = model_.partial_line();
}

}  // namespace bench
