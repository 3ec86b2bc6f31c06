// terminal_serial.cpp - what serial users expect of a terminal, as picocom, minicom and tio
// have taught them: the speed up and down the standard list, hex bytes typed in a dialog, the
// screen cleared, timestamps at each line, line statistics, an init string sent once
// connected, an exit once it went or once the line was idle, and the last screen left in the
// terminal's own scrollback on the way out.
//
// Timestamps and the clear act on the screen only: the log keeps what arrived and the line
// gets nothing of them. Hex bytes and the init string go to the line as they are (no output
// map), queued behind what waits like any typed key.
#include <algorithm>

#include "line/line.h"
#include "text/printable.h"
#include "terminal/hex_bytes.h"
#include "terminal/speed_steps.h"
#include "terminal/terminal.h"
#include "terminal/terminal_dialogs.h"

namespace mirravane {

bool Terminal::TakeSerialOptions(std::string* error) {
  std::optional<TimestampMode> mode = ParseTimestampMode(host_.options.timestamps);
  if (!mode) {
    *error = "unknown timestamps '" + Printable(host_.options.timestamps) + "'";
    return false;
  }
  stamps_.set_mode(*mode);
  stamps_.set_start(StampTimeNow());
  NoteActivity();
  return true;
}

void Terminal::CycleTimestamps() {
  stamps_.set_mode(NextTimestampMode(stamps_.mode()));
  Status(TimestampModeText(stamps_.mode()) +
             (stamps_.mode() == TimestampMode::kOff ? "" : ", from the next line"),
         3);
}

void Terminal::WriteToScreen(const std::string& mapped) {
  if (stamps_.mode() == TimestampMode::kOff) {
    stamps_.Track(mapped);  // it follows the lines, so turning it on stamps the next one
    screen_->Write(mapped.data(), mapped.size());
    return;
  }
  stamped_.clear();
  stamps_.Feed(mapped, StampTimeNow(), &stamped_);
  screen_->Write(stamped_.data(), stamped_.size());
}

void Terminal::SpeedUp() { StepSpeed(true); }
void Terminal::SpeedDown() { StepSpeed(false); }

void Terminal::StepSpeed(bool up) {
  if (!line_open()) return Status(NoLine());
  const LineChoice& choice = keeper_.choice();
  if (!HasSerialPort(choice))
    return Status("the line has no speed (" + LineKindName(choice.kind) + ")");
  LineSettings wanted = line()->Settings();
  std::optional<std::uint32_t> next = NextSpeed(wanted.baud, up);
  if (!next)
    return Status(std::to_string(wanted.baud) + " baud is the " + (up ? "fastest" : "slowest") +
                      " step; " + EscapeKeyName(escape_.escape()) + " c sets any speed",
                  4);
  wanted.baud = *next;
  std::string why;
  if (!line()->Configure(wanted, &why)) return Status(why, 6);
  keeper_.set_settings(wanted);
  Status("now " + FormatSerialSettings(wanted), 4);
}

void Terminal::SendHex() {
  if (!line_open()) return Status(NoLine() + "; nothing can be sent");
  message_.clear();
  std::string error;
  std::optional<std::string> sent = AskHexBytes(
      host_.windows.frame(), last_hex_,
      [this](const std::string& text) {
        std::string why;
        std::optional<std::string> bytes = ParseHexBytes(text, &why);
        if (!bytes) return why;
        if (!line_open()) return NoLine();
        if (!WriteToLine(*bytes)) return std::string("the line takes nothing now; try again");
        return std::string();
      },
      &error);
  BackFromWindow();
  if (!sent) {
    if (!error.empty()) Status(error);
    return;
  }
  last_hex_ = *sent;
  std::string why;
  std::optional<std::string> bytes = ParseHexBytes(*sent, &why);
  std::size_t n = bytes ? bytes->size() : 0;
  Status("sent " + std::to_string(n) + (n == 1 ? " byte" : " bytes") + ": " +
             HexBytesText(bytes ? std::string_view(*bytes).substr(0, 16) : std::string_view()) +
             (n > 16 ? " ..." : ""),
         4);
}

void Terminal::ClearScreen() {
  // The lines that show go up into the scrollback, as a terminal's clear keeps them: the cursor
  // to the last row, one line feed per row that shows something, the cursor home.
  int shown = 0;
  for (int r = 0; r < screen_->rows(); ++r)
    if (!screen_->RowText(r).empty()) shown = r + 1;
  std::string clear = "\x1b[" + std::to_string(screen_->rows()) + ";1H";
  clear.append(static_cast<std::size_t>(shown), '\n');
  clear += "\x1b[H";
  screen_->Write(clear.data(), clear.size());
  view_.Leave();
  Status("screen cleared; " + EscapeKeyName(escape_.escape()) + " [ scrolls back to it", 3);
}

void Terminal::SendInitString() {
  const std::string& init = host_.options.init_string;
  init_pending_ = host_.options.exit_after_init;
  if (init.empty()) return;
  if (!line_open()) {
    init_pending_ = false;
    return Status(NoLine() + "; the init string was not sent");
  }
  if (!WriteToLine(init)) {
    init_pending_ = false;  // --exit would report as done what never went
    Status("the init string was not sent: the line takes nothing");
  }
}

void Terminal::ServeExits(Clock::time_point now) {
  if (init_pending_ && (outgoing_.empty() || !line_open())) {
    init_pending_ = false;
    quit_ = true;
  }
  if (MsUntilIdleExit(now) == 0) quit_ = true;
}

int Terminal::MsUntilIdleExit(Clock::time_point now) const {
  int limit = host_.options.exit_after_ms;
  if (limit <= 0) return -1;
  auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_activity_).count();
  return static_cast<int>(std::max<std::int64_t>(0, limit - idle));
}

void Terminal::CountReceived(std::span<const std::uint8_t> bytes) {
  stats_.received.Add(bytes);
  NoteActivity();
}

std::string Terminal::StatsText() const {
  LineStats stats = stats_;
  if (line_open()) {
    stats.device_dropped = line()->DroppedBytes();
    if (keeper_.choice().kind == LineKind::kDevice) stats.errors = QuerySerialErrors(line()->Fd());
  }
  return LineStatsText(stats);
}

std::string Terminal::LastScreenText() const {
  std::vector<std::string> rows;
  for (int r = 0; r < screen_->rows(); ++r) rows.push_back(Printable(screen_->RowText(r)));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

}  // namespace mirravane
