// sim_device.h - the behaviour of the built-in simulated device, on a clock the caller gives.
//
// The device takes bytes into an input buffer (dropping, and counting, what arrives while it
// is full, as a UART overrun does), processes one byte at a time taking a time per character,
// and echoes each byte once processed (CR as CR LF). After a line end (CR, or LF not right
// after a CR) it spends the line time taking nothing in, while its buffer still fills, then
// sends the prompt. Nothing here reads a clock or waits: every call says what time it is, so
// the model is exact and a test can replay any pacing in no time.
#pragma once

#include "line/line.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace mirravane {

class SimDevice {
 public:
  using Time = std::chrono::nanoseconds;  // on any clock, as long as it is always the same one

  explicit SimDevice(const SimSettings& settings);

  // Bytes arriving at now, in order. Returns how many were taken (processed, buffered or
  // dropped); fewer only when the device holds max_held bytes nobody read yet.
  std::size_t Receive(std::span<const std::byte> data, Time now);
  // Moves the device on to now.
  void Advance(Time now);
  // Hands out (and forgets) up to out.size() bytes of echo and prompts, as of the last call.
  std::size_t Take(std::span<std::byte> out);

  std::size_t ready() const { return output_.size(); }
  // When the device next changes if nothing arrives (output may become ready); nullopt idle.
  std::optional<Time> NextDue() const;
  std::uint64_t dropped() const { return dropped_; }

  // Bytes kept for the host (echo not read, input not processed) beyond which Receive stops.
  static constexpr std::size_t kMaxHeld = 16u << 20;

 private:
  enum class Phase { kIdle, kChar, kLine };
  void Finish();

  std::size_t fifo_limit_;  // 0: unbounded
  Time char_time_, line_time_;
  std::deque<std::byte> prompt_;
  std::deque<std::byte> input_;   // the input buffer
  std::deque<std::byte> output_;  // echo and prompts waiting to be read
  Phase phase_ = Phase::kIdle;
  Time busy_until_{0};  // end of the current phase; while idle, when it became idle
  std::byte current_{};
  bool after_cr_ = false;
  std::uint64_t dropped_ = 0;
};

// Nanoseconds for a time in milliseconds (as SimSettings holds them).
SimDevice::Time SimTime(double ms);

}  // namespace mirravane
