// line_keeper.h - the terminal's line, and opening it again when its device comes back.
//
// The line lives in the caller's pointer, so whoever else holds the line (the session) can be
// told when it changes. When a device line ends (unplugged, EIO, hang-up) it is closed at once,
// which gives back its lock and descriptor, and the keeper waits for the path to name a device
// again, trying at most kTriesPerSecond times a second; then it opens the same choice with the
// settings in use when it went away. Other lines, or a keeper told not to reconnect, end there.
// Nothing here sleeps: the caller polls with the time NextTry gives.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "line/line.h"

namespace mirravane {

class LineKeeper {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kTriesPerSecond = 3;

  enum class State { kOpen, kWaiting, kEnded };

  // line is open; choice is how it was opened. reconnect: --no-reconnect was not given.
  LineKeeper(std::unique_ptr<Line>& line, LineChoice choice, bool reconnect);

  State state() const { return state_; }
  Line* line() const { return line_.get(); }
  const LineChoice& choice() const { return choice_; }
  // Speed and framing the user chose while connected, for the next open.
  void set_settings(const LineSettings& settings) { choice_.settings = settings; }

  // The line ended; why is one line naming it. Closes it, then waits for the device or ends.
  void Lost(std::string why);
  const std::string& why() const { return why_; }
  // The device's path while waiting ("/dev/ttyUSB0").
  const std::string& path() const { return choice_.path; }

  // While waiting, when a try is due: opens the line if the device is there. True when the
  // line is open again. Why the last try failed (a device there but not yet ours to open,
  // such as one whose permissions are not set yet) is kept in last_error().
  bool TryAgain(Clock::time_point now);
  const std::string& last_error() const { return last_error_; }
  // How long until the next try; nullopt when not waiting.
  std::optional<Clock::duration> NextTry(Clock::time_point now) const;

 private:
  std::unique_ptr<Line>& line_;
  LineChoice choice_;
  bool reconnect_;
  State state_ = State::kOpen;
  std::string why_;
  std::string last_error_;
  Clock::time_point next_try_{};
};

}  // namespace mirravane
