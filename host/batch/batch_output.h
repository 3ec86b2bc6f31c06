// batch_output.h - what a batch command writes while it runs: the remote side's echo on
// standard output, the progress line and messages on standard error.
//
// When both streams reach the same terminal, the progress line is kept as the bottom line under
// the echo: cleared before echo is written and drawn again after it, below an unfinished echo
// line (whose cursor is saved and restored, so the echo continues where it stopped). A message
// always starts on a line of its own. The echo is gathered and written with write(2) every few
// milliseconds; the first error writing it is said once on stderr and kept (echo_error), and the
// rest of the echo is dropped: a closed pipe or a full disk never makes the upload spin or stop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "batch/progress_meter.h"

namespace mirravane {

class BatchOutput {
 public:
  using Clock = std::chrono::steady_clock;

  // out and err are the descriptors of standard output and standard error.
  explicit BatchOutput(int out = 1, int err = 2);
  BatchOutput(const BatchOutput&) = delete;
  BatchOutput& operator=(const BatchOutput&) = delete;

  // false: echo is dropped (--quiet).
  void set_echo(bool on) { echo_on_ = on; }
  // Whether standard error is a terminal (the progress line may be shown there).
  bool err_is_terminal() const { return err_tty_; }

  // One byte of echo.
  void Echo(std::uint8_t byte);
  // Writes the gathered echo now.
  void FlushEcho();
  // Once per pass of the host: writes the echo and redraws the progress line when due.
  void Pass(Clock::time_point now = Clock::now());

  // Shows the progress line from here on; total 0 when the size is not known.
  void StartProgress(const std::string& name, std::uint64_t total);
  void UpdateProgress(std::uint64_t done) { done_ = done; }
  // Removes the progress line.
  void EndProgress();

  // "mirravane: " and text on stderr, on a line of its own.
  void Message(const std::string& text);

  // The first error writing the echo ("standard output: Broken pipe"); "" while none.
  const std::string& echo_error() const { return echo_error_; }

 private:
  void WriteEcho(const char* bytes, std::size_t n);
  void WriteErr(const std::string& text);
  void ClearProgress();
  void DrawProgress(Clock::time_point now);

  int out_, err_;
  bool err_tty_ = false;
  bool shared_ = false;  // stdout and stderr are the same file or terminal
  bool out_chunked_ = false, err_chunked_ = false;  // a pipe or socket: PIPE_BUF at a time
  bool echo_on_ = true;
  bool line_open_ = false;  // the echo written last left its line unfinished
  std::string pending_;
  Clock::time_point last_echo_{};
  std::string echo_error_;
  std::unique_ptr<ProgressMeter> meter_;
  std::size_t name_bytes_ = 0;  // the name's part of the meter's line
  std::uint64_t done_ = 0;
  bool drawn_ = false;        // the progress line is on the screen
  bool drawn_below_ = false;  // ... on the line below an unfinished echo line
  Clock::time_point last_draw_{};
  std::string drawn_text_;
  int width_ = 80;
};

}  // namespace mirravane
