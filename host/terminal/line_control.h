// line_control.h - the line's control behind the terminal's keys: a break, DTR and RTS, a DTR
// pulse that resets a board, and the modem lines the status line shows.
//
// Each action answers in the words the status line shows ("break sent", "DTR off", "the line
// has no DTR (pty)"). The states the user set are kept and put on a line opened anew after a
// reconnect. Nothing here waits: a pulse drops DTR at once and Tick raises it when its time is
// up, and the modem lines are asked at most a few times a second, however often the loop runs.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "line/line.h"

namespace mirravane {

// What a line is called in "(pty)": the kinds that have no control lines.
std::string LineKindName(LineKind kind);

// "DTR+ RTS+ CTS- DSR- CD-": each line the device reports, + when it is up.
std::string ModemLinesText(const ModemLines& lines);

class LineControl {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kPulse = std::chrono::milliseconds(250);
  static constexpr auto kModemPoll = std::chrono::milliseconds(250);

  // The line as the user named it: its kind, and for a device whether it is a pty's slave
  // (which has no modem lines to show or set).
  explicit LineControl(const LineChoice& choice);

  std::string Break(Line& line);
  // Raises DTR or RTS when it is down and drops it when it is up (as the user set it last,
  // else as the device reports it, else up, as a device is after it opens).
  std::string Toggle(Line& line, ModemLine which);
  // Drops DTR now; Tick raises it again kPulse later.
  std::string StartPulse(Line& line, Clock::time_point now);
  // Raises DTR once a pulse's time is up and says so; "" when there was nothing to do.
  std::string Tick(Line& line, Clock::time_point now);
  // How long until Tick has work; nullopt when no pulse is under way.
  std::optional<Clock::duration> NextDue(Clock::time_point now) const;

  // Puts the states the user set on a line opened anew; "" or what could not be set.
  std::string Reapply(Line& line);
  // The line went away: a pulse under way ends there, and the modem lines are unknown.
  void Forget();

  // Asks the line for its modem lines when kModemPoll has passed since the last time; true
  // when what the status line shows changed.
  bool PollModemLines(const Line& line, Clock::time_point now);
  const std::optional<ModemLines>& modem_lines() const { return modem_; }

  // The states the user set (nullopt: left as the device had them).
  std::optional<bool> dtr() const { return dtr_; }
  std::optional<bool> rts() const { return rts_; }

 private:
  // Sets one line and remembers it; "" or the words for the status line.
  std::string Set(Line& line, ModemLine which, bool on);

  std::string no_lines_;  // "pty" in "the line has no DTR (pty)"; "" when the device answers
  std::optional<bool> dtr_, rts_;
  std::optional<Clock::time_point> pulse_until_;
  std::optional<ModemLines> modem_;
  std::optional<Clock::time_point> polled_;
};

}  // namespace mirravane
