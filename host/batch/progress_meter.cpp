// progress_meter.cpp - formatting and rate-limiting of the progress line.
#include "batch/progress_meter.h"

namespace mirravane {
namespace {

// Rounds to whole seconds before choosing the form, so 3599.6 gives "1:00:00"; a negative value,
// which Line passes when there is no rate yet, gives "--:--".
std::string Duration(double seconds) {
  if (seconds < 0 || seconds > 99 * 3600) return "--:--";
  auto s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

}  // namespace

ProgressMeter::ProgressMeter(FILE* out, std::string name, std::uint64_t total)
    : out_(out), name_(std::move(name)), total_(total), start_(Clock::now()) {}

std::string ProgressMeter::Line(std::uint64_t done, Clock::time_point now) const {
  double elapsed = std::chrono::duration<double>(now - start_).count();
  double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  char buf[256];
  if (total_ > 0) {
    unsigned percent = static_cast<unsigned>(done >= total_ ? 100 : done * 100 / total_);
    // With 250 of 1000 bytes done after 5 s, the rate is 50 B/s and 750 / 50 gives "0:15"; done
    // beyond the total counts as nothing left, since the unsigned difference would wrap.
    double left = rate > 0 ? static_cast<double>(total_ > done ? total_ - done : 0) / rate : -1;
    std::snprintf(buf, sizeof buf, "  %llu/%llu bytes  %u%%  %.0f B/s  ETA %s",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                  percent, rate, Duration(left).c_str());
  } else {
    std::snprintf(buf, sizeof buf, "  %llu bytes  %.0f B/s", static_cast<unsigned long long>(done),
                  rate);
  }
  // The name must stay first and unaltered: BatchOutput cuts the line at the name's byte length to
  // shorten it.
  return name_ + buf;
}

void ProgressMeter::Update(std::uint64_t done, Clock::time_point now) {
  if (out_ == nullptr) return;
  // The first call draws at once; later ones within 250 ms are dropped.
  if (drawn_ && now - last_draw_ < std::chrono::milliseconds(250)) return;
  std::fprintf(out_, "\r%s\033[K", Line(done, now).c_str());
  std::fflush(out_);
  last_draw_ = now;
  drawn_ = true;
}

// Ignores the interval, so the last figures are shown, and the newline keeps them on screen.
void ProgressMeter::Finish(std::uint64_t done, Clock::time_point now) {
  if (out_ == nullptr) return;
  std::fprintf(out_, "\r%s\033[K\n", Line(done, now).c_str());
  std::fflush(out_);
}

}  // namespace mirravane
