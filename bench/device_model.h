// device_model.h - a slow serial device, as the upload benchmark's far end, in virtual time.
//
// The device takes characters into an input buffer (16 by default) that drops whatever
// arrives while it is full. Its processor takes one character at a time out of the buffer and
// spends 0.2 ms on it, then echoes it (a line end as CR LF); a line end then costs 40 ms more,
// during which it takes nothing out of the buffer (it goes on filling), and ends with the
// prompt ">>> ". CR ends a line, an LF just after a CR belongs to it, a lone LF ends one too.
// Time is what the caller says it is (ns): the model never reads a clock, so it is exact and
// testable; bench/slow_device.h runs it against the real clock on a pty.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace bench {

struct DeviceParams {
  std::size_t buffer = 16;            // characters waiting to be processed
  std::int64_t char_ns = 200'000;     // processing of each character
  std::int64_t line_ns = 40'000'000;  // what a line end costs after its character
  std::string prompt = ">>> ";        // written when a line is done
};

class DeviceModel {
 public:
  explicit DeviceModel(DeviceParams params) : params_(std::move(params)) {}

  // Bytes that reach the device at `now` (never earlier than a previous call's time). Work due
  // by then is done first; each byte is then buffered or, with the buffer full, dropped.
  void Arrive(std::int64_t now, std::span<const unsigned char> bytes);

  // Does all the work that is due by `now`.
  void AdvanceTo(std::int64_t now);

  // When the work in progress ends; -1 when the device is idle.
  std::int64_t NextEventNs() const { return busy_ ? busy_until_ : -1; }
  bool Idle() const { return !busy_ && buffer_.empty(); }

  // What the device has written (echo, line ends, prompts) since the last call.
  std::string TakeOutput();

  std::uint64_t received() const { return received_; }
  std::uint64_t dropped() const { return dropped_; }
  std::int64_t first_arrival_ns() const { return first_arrival_ns_; }
  std::int64_t first_drop_ns() const { return first_drop_ns_; }
  std::int64_t done_ns() const { return done_ns_; }  // end of the last work done; -1: none
  // The text of every line the device finished, without its line end, and the unfinished rest.
  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& partial_line() const { return line_; }

 private:
  enum class Job { kChar, kLine };

  void StartNext(std::int64_t at);
  void Finish();

  DeviceParams params_;
  std::deque<unsigned char> buffer_;
  bool busy_ = false;
  Job job_ = Job::kChar;
  unsigned char job_byte_ = 0;
  std::int64_t busy_until_ = 0;
  bool after_cr_ = false;  // the last character processed was a CR
  std::string output_;
  std::string line_;
  std::vector<std::string> lines_;
  std::uint64_t received_ = 0;
  std::uint64_t dropped_ = 0;
  std::int64_t first_arrival_ns_ = -1;
  std::int64_t first_drop_ns_ = -1;
  std::int64_t done_ns_ = -1;
};

}  // namespace bench
