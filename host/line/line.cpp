// line.cpp - what all lines share: the default answers of the interface and the factory.
//
// The factory only dispatches on the parsed choice; each kind opens itself in its own file. The
// messages here are the fallback wording, which a line refines where it knows more.
#include "line/line.h"

#include "line/line_kinds.h"
#include "line/sys_io.h"

#include <poll.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <set>
#include <system_error>

namespace mirravane {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

namespace {

std::atomic<int> g_stop_fd{-1};
std::mutex g_warning_mutex;
std::function<void(const std::string&)> g_warning_sink;

}  // namespace

void SetLineStopFd(int fd) { g_stop_fd = fd; }
int LineStopFd() { return g_stop_fd; }
bool LineStopAsked() {
  pollfd p{g_stop_fd, POLLIN, 0};
  return p.fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void SetLineWarningSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(g_warning_mutex);
  g_warning_sink = std::move(sink);
}

void WarnAboutLine(const std::string& text) {
  std::lock_guard lock(g_warning_mutex);
  if (g_warning_sink) {
    g_warning_sink(text);
    return;
  }
  static std::set<std::string> said;  // a device that comes back is warned about once
  if (said.insert(text).second) std::cerr << "mirravane: " << text << "\n";
}

LineIo Line::WriteByte(std::uint8_t byte, int stall_ms) {
  const std::byte one{byte};
  return DoWrite(std::span(&one, 1), stall_ms);
}

LineIo Line::SendBreak() { return {0, LineStatus::kUnsupported, 0}; }

bool Line::Configure(const LineSettings&, std::string* error) {
  *error = Description() + ": speed and framing apply only to a serial device";
  return false;
}

bool Line::SetModemLine(ModemLine which, bool, std::string* error) {
  *error = Description() + ": " + (which == ModemLine::kDtr ? "DTR" : "RTS") +
           " exists only on a serial device";
  return false;
}

std::string Line::Explain(const LineIo& io) const {
  std::string what;
  switch (io.status) {
    case LineStatus::kOk:
      what = "ok";
      break;
    case LineStatus::kTimedOut:
      what = "output stalled, the line takes no more data";
      break;
    case LineStatus::kClosed:
      what = io.error == 0 ? "closed by the other side" : ErrnoText(io.error);
      break;
    case LineStatus::kFailed:
      what = ErrnoText(io.error);
      break;
    case LineStatus::kUnsupported:
      what = "not supported on this line";
      break;
  }
  return Description() + ": " + what;
}

std::unique_ptr<Line> OpenLine(const LineChoice& wanted, std::string* error) {
  return OpenLine(wanted, error, RealSysIo());
}

std::unique_ptr<Line> OpenLine(const LineChoice& wanted, std::string* error, SysIo& io) {
  const bool rfc2217 = wanted.kind == LineKind::kTcp && wanted.protocol == TcpProtocol::kRfc2217;
  if (wanted.kind != LineKind::kDevice && !rfc2217 && (wanted.dtr || wanted.rts)) {
    *error = std::string(wanted.dtr ? "DTR" : "RTS") + " exists only on a serial device";
    return nullptr;
  }
  switch (wanted.kind) {
    case LineKind::kSim:
      return OpenSimLine(wanted.sim, error);
    case LineKind::kDevice:
      return OpenDeviceLine(wanted, io, error);
    case LineKind::kPty:
      return OpenPtyLine(io, error);
    case LineKind::kTcp:
      if (wanted.protocol != TcpProtocol::kRaw) return OpenTelnetLine(wanted, io, error);
      return OpenTcpLine(wanted.host, wanted.port, io, error);
    case LineKind::kExec:
      return OpenExecLine(wanted.command, wanted.exec_raw, io, error);
  }
  *error = "unknown kind of line";
  return nullptr;
}

}  // namespace mirravane
