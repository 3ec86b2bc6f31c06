// tty_pacer.cpp - the redraw interval arithmetic, in nanoseconds of the injected clock.
//
// Times are kept as atomic nanosecond counts so that the waiting thread may ask how long to
// sleep while another marks the screen dirty; the first redraw is due at once.
#include "tty_pacer.h"

#include <limits>

namespace os2::tty {

RedrawPacer::RedrawPacer(Clock clock, std::chrono::microseconds interval)
    : clock_(std::move(clock)),
      interval_ns_(std::chrono::duration_cast<std::chrono::nanoseconds>(interval).count()),
      last_ns_(std::numeric_limits<std::int64_t>::min() / 2) {}

std::chrono::steady_clock::time_point RedrawPacer::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

std::int64_t RedrawPacer::NowNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Now().time_since_epoch()).count();
}

bool RedrawPacer::TakeDue() {
  if (!dirty_.load()) return false;
  std::int64_t now = NowNs();
  if (now - last_ns_.load() < interval_ns_) return false;
  dirty_.store(false);
  last_ns_.store(now);
  return true;
}

void RedrawPacer::Drawn() {
  dirty_.store(false);
  last_ns_.store(NowNs());
}

int RedrawPacer::MsUntilDue() const {
  if (!dirty_.load()) return -1;
  std::int64_t left = interval_ns_ - (NowNs() - last_ns_.load());
  if (left <= 0) return 0;
  return static_cast<int>((left + 999999) / 1000000);
}

}  // namespace os2::tty
