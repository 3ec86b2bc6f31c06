// sim_line.cpp - the built-in simulated device: echoes every byte, CR as CR LF.
//
// The echo waits in memory; an eventfd is readable exactly while something waits, so the host
// polls this line like any other. Writes never block (the device answers at once), which keeps
// a single-threaded host from waiting on itself. It never drops a byte: when far more is
// written than ever read, a write with a bounded wait reports the line full (kTimedOut), so the
// caller reads and retries as with a real line; one that may wait forever fails with ENOBUFS.
#include "line/line_kinds.h"
#include "line/unique_fd.h"

#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>

namespace mirravane {

namespace {

constexpr std::size_t kMaxPending = 16u << 20;

class SimLine final : public Line {
 public:
  explicit SimLine(UniqueFd event) : event_(std::move(event)) {}

  int Fd() const override { return event_.get(); }

  LineIo Read(std::span<std::byte> buffer) override {
    std::size_t n = std::min(buffer.size(), pending_.size());
    std::copy_n(pending_.begin(), n, buffer.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    if (n > 0 && pending_.empty()) {
      std::uint64_t count;
      if (read(event_.get(), &count, sizeof count) < 0 && errno != EAGAIN)
        return {n, LineStatus::kFailed, errno};
    }
    return {n};
  }

  std::string Description() const override { return "simulated device"; }

  std::string Explain(const LineIo& io) const override {
    if (io.status == LineStatus::kFailed && io.error == ENOBUFS)
      return Description() + ": echo buffer full (nothing reads the line)";
    return Line::Explain(io);
  }

 protected:
  LineIo DoWrite(std::span<const std::byte> data, int stall_ms) override {
    const bool was_empty = pending_.empty();
    std::size_t done = 0;
    for (std::byte b : data) {
      if (pending_.size() + 2 > kMaxPending) break;
      pending_.push_back(b);
      if (b == std::byte{'\r'}) pending_.push_back(std::byte{'\n'});
      ++done;
    }
    if (was_empty && !pending_.empty()) {
      const std::uint64_t one = 1;
      if (write(event_.get(), &one, sizeof one) < 0) return {done, LineStatus::kFailed, errno};
    }
    if (done == data.size()) return {done};
    // Waiting could never help: only this thread reads the echo.
    if (stall_ms == kWaitForever) return {done, LineStatus::kFailed, ENOBUFS};
    return {done, LineStatus::kTimedOut, 0};
  }

 private:
  UniqueFd event_;
  std::deque<std::byte> pending_;
};

}  // namespace

std::unique_ptr<Line> OpenSimLine(std::string* error) {
  UniqueFd event(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!event.valid()) {
    *error = "simulated device: eventfd: " + ErrnoText(errno);
    return nullptr;
  }
  return std::make_unique<SimLine>(std::move(event));
}

}  // namespace mirravane
