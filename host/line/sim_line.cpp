// sim_line.cpp - the built-in simulated device as a line: SimDevice on the real clock.
//
// Single-threaded and never blocking: a write goes into the device at once, and the line's
// descriptor is a timerfd that is readable exactly while echo waits to be read, armed for the
// moment the next byte is due otherwise. Times follow the steady clock, so what a test or a
// user sees is the host's own pacing. It never loses a byte the device did not drop: when far
// more is written than ever read, a write with a bounded wait reports the line full
// (kTimedOut), so the caller reads and retries; one that may wait forever fails with ENOBUFS.
#include "line/line_kinds.h"
#include "line/sim_device.h"
#include "line/unique_fd.h"

#include <sys/timerfd.h>

#include <cerrno>
#include <cstdint>

namespace mirravane {

namespace {

SimDevice::Time Now() {
  return std::chrono::duration_cast<SimDevice::Time>(
      std::chrono::steady_clock::now().time_since_epoch());
}

class SimLine final : public Line {
 public:
  SimLine(UniqueFd timer, const SimSettings& settings)
      : timer_(std::move(timer)), settings_(settings), device_(settings) {}

  int Fd() const override { return timer_.get(); }

  LineIo Read(std::span<std::byte> buffer) override {
    device_.Advance(Now());
    std::size_t n = device_.Take(buffer);
    if (int e = Rearm(); e != 0) return {n, LineStatus::kFailed, e};
    return {n};
  }

  std::uint64_t DroppedBytes() const override { return device_.dropped(); }

  std::string Description() const override {
    const std::string options = FormatSimOptions(settings_);
    return options.empty() ? "simulated device" : "simulated device " + options;
  }

  std::string Explain(const LineIo& io) const override {
    if (io.status == LineStatus::kFailed && io.error == ENOBUFS)
      return Description() + ": echo buffer full (nothing reads the line)";
    return Line::Explain(io);
  }

 protected:
  LineIo DoWrite(std::span<const std::byte> data, int stall_ms) override {
    std::size_t done = device_.Receive(data, Now());
    if (int e = Rearm(); e != 0) return {done, LineStatus::kFailed, e};
    if (done == data.size()) return {done};
    // Waiting could never help: only this thread reads the echo.
    if (stall_ms == kWaitForever) return {done, LineStatus::kFailed, ENOBUFS};
    return {done, LineStatus::kTimedOut, 0};
  }

 private:
  // Readable now when echo waits, else when the device is next due; 0 or the errno.
  int Rearm() {
    std::uint64_t expirations;
    if (read(timer_.get(), &expirations, sizeof expirations) < 0 && errno != EAGAIN) return errno;
    itimerspec when{};
    if (device_.ready() > 0) {
      when.it_value.tv_nsec = 1;  // long past: expires at once
    } else if (auto due = device_.NextDue()) {
      const auto ns = std::max<std::int64_t>(due->count(), 1);
      when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
      when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    if (timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr) != 0) return errno;
    return 0;
  }

  UniqueFd timer_;
  SimSettings settings_;
  SimDevice device_;
};

}  // namespace

std::unique_ptr<Line> OpenSimLine(const SimSettings& settings, std::string* error) {
  UniqueFd timer(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!timer.valid()) {
    *error = "simulated device: timerfd: " + ErrnoText(errno);
    return nullptr;
  }
  return std::make_unique<SimLine>(std::move(timer), settings);
}

}  // namespace mirravane
