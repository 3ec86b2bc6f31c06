// progress_meter.h - the one-line progress of an upload on a terminal's stderr.
//
// "up.txt  1234/5678 bytes  21%  48 B/s  ETA 1:31", redrawn in place at most four times a
// second however often it is told about a byte; the final line ends with a newline.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mirravane {

class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressMeter(FILE* out, std::string name, std::uint64_t total);

  // The count of bytes done so far; draws when enough time has passed since the last line.
  void Update(std::uint64_t done, Clock::time_point now = Clock::now());
  // Draws the final state and ends the line.
  void Finish(std::uint64_t done, Clock::time_point now = Clock::now());

  // The text of one line, without the carriage return (for tests).
  std::string Line(std::uint64_t done, Clock::time_point now) const;

 private:
  FILE* out_;
  std::string name_;
  std::uint64_t total_;
  Clock::time_point start_;
  Clock::time_point last_draw_{};
  bool drawn_ = false;
};

}  // namespace mirravane
