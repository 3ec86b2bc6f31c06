// line_control.cpp - breaks, DTR and RTS, the pulse, and the rate-limited look at the modem lines.
//
// A line with no control lines (a pty, a TCP connection, a program, the built-in device, a pty's
// slave opened as a device) is named in the answer instead of the driver's error, which would
// say less; a real device that refuses keeps the driver's reason. A state is remembered only
// once the line took it, so what is put back after a reconnect is what the user saw work.
#include "terminal/line_control.h"

#include <climits>
#include <cstdlib>
#include <string_view>

namespace mirravane {
namespace {

const char* NameOf(ModemLine which) { return which == ModemLine::kDtr ? "DTR" : "RTS"; }

// "cannot drop DTR: Input/output error" from "/dev/ttyUSB0: cannot drop DTR: ...".
std::string WithoutPath(const std::string& error) {
  std::size_t at = error.find("cannot ");
  return at == std::string::npos ? error : error.substr(at);
}

bool IsPtySlave(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return false;
  return std::string_view(resolved).starts_with("/dev/pts/");
}

}  // namespace

std::string LineKindName(LineKind kind) {
  switch (kind) {
    case LineKind::kSim:
      return "simulated device";
    case LineKind::kDevice:
      return "device";
    case LineKind::kPty:
      return "pty";
    case LineKind::kTcp:
      return "tcp";
    case LineKind::kExec:
      return "exec";
  }
  return "line";
}

std::string ModemLinesText(const ModemLines& m) {
  auto one = [](const char* name, bool up) { return std::string(name) + (up ? "+" : "-"); };
  return one("DTR", m.dtr) + " " + one("RTS", m.rts) + " " + one("CTS", m.cts) + " " +
         one("DSR", m.dsr) + " " + one("CD", m.cd);
}

LineControl::LineControl(const LineChoice& choice) {
  if (!HasSerialPort(choice))
    no_lines_ = choice.kind == LineKind::kTcp && choice.protocol == TcpProtocol::kTelnet
                    ? "telnet"
                    : LineKindName(choice.kind);
  else if (choice.kind == LineKind::kDevice && IsPtySlave(choice.path))
    no_lines_ = "pty";
}

std::string LineControl::Break(Line& line) {
  LineIo io = line.SendBreak();
  if (io.ok()) return "break sent";
  if (io.status == LineStatus::kUnsupported || !no_lines_.empty())
    return "the line has no break (" + (no_lines_.empty() ? "device" : no_lines_) + ")";
  return "cannot send a break: " + line.Explain(io);
}

std::string LineControl::Set(Line& line, ModemLine which, bool on) {
  std::string error;
  if (!line.SetModemLine(which, on, &error)) {
    if (!no_lines_.empty())
      return "the line has no " + std::string(NameOf(which)) + " (" + no_lines_ + ")";
    return WithoutPath(error);
  }
  (which == ModemLine::kDtr ? dtr_ : rts_) = on;
  modem_.reset();  // asked again at the next poll, so the status line shows the change
  polled_.reset();
  return "";
}

std::string LineControl::Toggle(Line& line, ModemLine which) {
  std::optional<bool> known = which == ModemLine::kDtr ? dtr_ : rts_;
  if (!known)
    if (std::optional<ModemLines> now = line.QueryModemLines())
      known = which == ModemLine::kDtr ? now->dtr : now->rts;
  bool on = !known.value_or(true);
  if (which == ModemLine::kDtr) pulse_until_.reset();  // the user's word is the last
  std::string error = Set(line, which, on);
  if (!error.empty()) return error;
  return std::string(NameOf(which)) + (on ? " on" : " off");
}

std::string LineControl::StartPulse(Line& line, Clock::time_point now) {
  if (pulse_until_) return "DTR is already down for a pulse";
  std::string error = Set(line, ModemLine::kDtr, false);
  if (!error.empty()) return error;
  pulse_until_ = now + kPulse;
  return "DTR down for " + std::to_string(kPulse.count()) + " ms";
}

std::string LineControl::Tick(Line& line, Clock::time_point now) {
  if (!pulse_until_ || now < *pulse_until_) return "";
  pulse_until_.reset();
  std::string error = Set(line, ModemLine::kDtr, true);
  if (!error.empty()) return error;
  return "DTR pulsed: down " + std::to_string(kPulse.count()) + " ms, up again";
}

std::optional<LineControl::Clock::duration> LineControl::NextDue(Clock::time_point now) const {
  if (!pulse_until_) return std::nullopt;
  return *pulse_until_ > now ? *pulse_until_ - now : Clock::duration::zero();
}

std::string LineControl::Reapply(Line& line) {
  // A pulse cut short by the line going away ends with DTR up, as the pulse would have.
  std::string problems;
  for (auto [which, state] : {std::pair{ModemLine::kDtr, dtr_}, std::pair{ModemLine::kRts, rts_}}) {
    if (!state) continue;
    std::string error = Set(line, which, *state);
    if (!error.empty()) problems += (problems.empty() ? "" : "; ") + error;
  }
  return problems;
}

void LineControl::Forget() {
  if (pulse_until_) dtr_ = true;
  pulse_until_.reset();
  modem_.reset();
  polled_.reset();
}

bool LineControl::PollModemLines(const Line& line, Clock::time_point now) {
  if (polled_ && now - *polled_ < kModemPoll) return false;
  polled_ = now;
  std::optional<ModemLines> seen = line.QueryModemLines();
  if (seen == modem_) return false;
  modem_ = seen;
  return true;
}

}  // namespace mirravane
