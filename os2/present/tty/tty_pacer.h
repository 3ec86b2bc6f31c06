// tty_pacer.h - decides when a redraw is due, so the screen is drawn at most ~60 times a second.
//
// Changes only mark the screen dirty (from any thread, lock-free); a redraw happens when the
// screen is dirty and a full interval has passed since the last one. Any number of changes
// within an interval cost one redraw at its end, and the first change after a quiet time is
// drawn at once. The clock is injectable, so tests step time by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace os2::tty {

class RedrawPacer {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::microseconds kInterval{16667};  // 1/60 s

  explicit RedrawPacer(Clock clock = {}, std::chrono::microseconds interval = kInterval);

  void MarkDirty() noexcept { dirty_.store(true); }
  bool dirty() const noexcept { return dirty_.load(); }

  // True when a redraw is due now; it then counts as done (dirty cleared, time noted).
  bool TakeDue();
  // A redraw happened outside the pacing (a forced one): note the time, clear dirty.
  void Drawn();
  // Milliseconds until a pending redraw is due: -1 when nothing is pending, 0 when due now.
  int MsUntilDue() const;

  std::chrono::steady_clock::time_point Now() const;

 private:
  std::int64_t NowNs() const;

  Clock clock_;
  std::int64_t interval_ns_;
  std::atomic<bool> dirty_{false};
  std::atomic<std::int64_t> last_ns_;
};

}  // namespace os2::tty
