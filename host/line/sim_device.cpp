// sim_device.cpp - the simulated device as a small state machine over explicit times.
//
// Advance() finishes every phase that ended by now and starts the next byte at the moment the
// device became free, so a slow caller sees exactly what a punctual one would. Receive()
// advances before each byte, so bytes written in one call all arrive at the same instant.
#include "line/sim_device.h"

#include <algorithm>
#include <cmath>

namespace mirravane {

SimDevice::Time SimTime(double ms) { return SimDevice::Time(std::llround(ms * 1e6)); }

SimDevice::SimDevice(const SimSettings& settings)
    : fifo_limit_(settings.fifo),
      char_time_(SimTime(settings.char_ms)),
      line_time_(SimTime(settings.line_ms)) {
  for (char c : settings.prompt) prompt_.push_back(static_cast<std::byte>(c));
}

std::size_t SimDevice::Receive(std::span<const std::byte> data, Time now) {
  std::size_t taken = 0;
  for (std::byte b : data) {
    Advance(now);
    // Room for the byte, a CR's LF and a prompt, however late the host reads them.
    if (input_.size() + output_.size() + 2 + prompt_.size() > kMaxHeld) break;
    ++taken;
    if (fifo_limit_ != 0 && input_.size() >= fifo_limit_) {
      ++dropped_;
      continue;
    }
    if (phase_ == Phase::kIdle && input_.empty()) busy_until_ = std::max(busy_until_, now);
    input_.push_back(b);
  }
  Advance(now);
  return taken;
}

void SimDevice::Advance(Time now) {
  for (;;) {
    if (phase_ != Phase::kIdle) {
      if (busy_until_ > now) return;
      Finish();
      continue;
    }
    if (input_.empty()) return;
    current_ = input_.front();
    input_.pop_front();
    phase_ = Phase::kChar;
    busy_until_ += char_time_;
  }
}

void SimDevice::Finish() {
  if (phase_ == Phase::kLine) {
    output_.insert(output_.end(), prompt_.begin(), prompt_.end());
    phase_ = Phase::kIdle;
    return;
  }
  output_.push_back(current_);
  const bool cr = current_ == std::byte{'\r'};
  if (cr) output_.push_back(std::byte{'\n'});
  const bool line_end = cr || (current_ == std::byte{'\n'} && !after_cr_);
  after_cr_ = cr;
  if (line_end && (line_time_.count() > 0 || !prompt_.empty())) {
    phase_ = Phase::kLine;
    busy_until_ += line_time_;
  } else {
    phase_ = Phase::kIdle;
  }
}

std::size_t SimDevice::Take(std::span<std::byte> out) {
  std::size_t n = std::min(out.size(), output_.size());
  std::copy_n(output_.begin(), n, out.begin());
  output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::optional<SimDevice::Time> SimDevice::NextDue() const {
  if (phase_ == Phase::kIdle) return std::nullopt;
  return busy_until_;
}

}  // namespace mirravane
