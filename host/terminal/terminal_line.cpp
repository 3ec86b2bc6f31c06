// terminal_line.cpp - the line's control on keys, its speed and framing, its loss and return.
//
// The control keys answer on the status line with what LineControl says. A line that ends is
// handed to the keeper, which closes it and, for a device, waits for it; the screen, the
// scrollback, the log and the plug-ins stay as they are meanwhile. When the device is back,
// the line gets what it had: the settings chosen since (the keeper opens with them), the DTR
// and RTS the user set, the remote's screen size.
#include "text/printable.h"
#include "line/line.h"
#include "terminal/terminal.h"
#include "terminal/terminal_dialogs.h"

namespace mirravane {
namespace {

constexpr int kLineLostSeconds = 4;

// The reason without the device's name in front, which the status line shows beside it.
std::string AfterName(const std::string& error, const std::string& name) {
  if (!name.empty() && error.starts_with(name + ": ")) return error.substr(name.size() + 2);
  return error;
}

}  // namespace

std::string Terminal::NoLine() const {
  switch (keeper_.state()) {
    case LineKeeper::State::kOpen:
      return "";
    case LineKeeper::State::kWaiting:
      return "waiting for " + keeper_.path();
    case LineKeeper::State::kEnded:
      break;
  }
  return "the line is closed";
}

void Terminal::SendBreak() {
  if (!line_open()) return Status(NoLine());
  Status(control_.Break(*line()), 4);
}

void Terminal::ToggleDtr() {
  if (!line_open()) return Status(NoLine());
  Status(control_.Toggle(*line(), ModemLine::kDtr), 4);
}

void Terminal::ToggleRts() {
  if (!line_open()) return Status(NoLine());
  Status(control_.Toggle(*line(), ModemLine::kRts), 4);
}

void Terminal::PulseDtr() {
  if (!line_open()) return Status(NoLine());
  Status(control_.StartPulse(*line(), Clock::now()), 4);
}

void Terminal::LineSettingsDialog() {
  if (!line_open()) return Status(NoLine());
  const LineChoice& choice = keeper_.choice();
  if (!HasSerialPort(choice))
    return Status("the line has no speed or framing (" + LineKindName(choice.kind) + ")");
  message_.clear();
  std::string error;
  std::optional<LineSettings> chosen = AskLineSettings(
      host_.windows.frame(), line()->Settings(),
      [&](const LineSettings& wanted) {
        std::string why;
        if (line() == nullptr || line()->Configure(wanted, &why)) return std::string();
        return Printable(AfterName(why, choice.path));
      },
      &error);
  BackFromWindow();
  if (!chosen) {
    if (!error.empty()) Status(error);
    return;
  }
  keeper_.set_settings(*chosen);
  Status("now " + FormatSerialSettings(*chosen), 4);
}

void Terminal::LineLost(const std::string& why) {
  if (!line_open()) return;
  const std::size_t unsent = outgoing_.size();
  outgoing_.Clear();  // for the line that ended; a line opened again starts empty
  lost_name_ = line()->Description();
  keeper_.Lost(why);
  host_.session.set_line(line());
  control_.Forget();
  if (unsent > 0) {
    std::vector<StatusPart> parts = MessageParts(why, lost_name_);
    parts.push_back({std::to_string(unsent) + " typed bytes were not sent", 0, false, "; "});
    Status(std::move(parts), kLineLostSeconds);
  } else if (keeper_.state() == LineKeeper::State::kWaiting) {
    Status(MessageParts(why, lost_name_), kLineLostSeconds);
  } else
    message_.clear();  // the status line says why the line ended, at once
  tty_.Invalidate();
}

void Terminal::TryReconnect(Clock::time_point now) {
  if (!keeper_.TryAgain(now)) return;
  host_.session.set_line(line());
  std::string problems = control_.Reapply(*line());
  TellWindowSize();
  std::vector<StatusPart> parts{PathPart("connected again: " + line()->Description(), 0, "")};
  if (!problems.empty()) parts.push_back({problems, 0, false, "; "});
  Status(std::move(parts), kLineLostSeconds);
}

void Terminal::ServeLineControl(Clock::time_point now) {
  if (!line_open()) return;
  if (std::string done = control_.Tick(*line(), now); !done.empty()) Status(done, 4);
  if (control_.PollModemLines(*line(), now)) tty_.Invalidate();
}

void Terminal::TellWindowSize() {
  if (line_open()) line()->SetWindowSize(screen_->rows(), screen_->cols());
}

std::vector<StatusPart> Terminal::LineStatus() const {
  std::string escape = EscapeKeyName(escape_.escape());
  switch (keeper_.state()) {
    case LineKeeper::State::kEnded: {
      const LineChoice& choice = keeper_.choice();
      return EndedLineStatus(keeper_.why(), lost_name_,
                             choice.kind == LineKind::kDevice ? choice.path : "",
                             escape + " q quits");
    }
    case LineKeeper::State::kWaiting: {
      std::vector<StatusPart> parts{PathPart("waiting for " + keeper_.path(), 0, "")};
      if (!keeper_.last_error().empty())
        parts.push_back(
            {"(" + AfterName(keeper_.last_error(), keeper_.path()) + ")", 2, false, " "});
      parts.push_back({escape + " q quits", 0, false, ". "});
      return parts;
    }
    case LineKeeper::State::kOpen:
      break;
  }
  std::vector<StatusPart> parts;
  const LineChoice& choice = keeper_.choice();
  if (choice.kind == LineKind::kDevice) {
    parts.push_back(PathPart(choice.path, 0, ""));
    parts.push_back({FormatSerialSettings(line()->Settings()), 0, false, " "});
  } else if (HasSerialPort(choice)) {  // a port over RFC 2217: as the server confirmed it
    parts.push_back(PathPart("rfc2217:" + choice.host + ":" + choice.port, 0, ""));
    parts.push_back({FormatSerialSettings(line()->Settings()), 0, false, " "});
  } else {
    parts.push_back(PathPart(line()->Description(), 0, ""));
  }
  if (const std::optional<ModemLines>& m = control_.modem_lines())
    parts.push_back({ModemLinesText(*m), 2, false, " | "});
  if (!outgoing_.empty())
    parts.push_back(
        {"not taking input, " + std::to_string(outgoing_.size()) + " bytes held", 0, false, " | "});
  return parts;
}

}  // namespace mirravane
