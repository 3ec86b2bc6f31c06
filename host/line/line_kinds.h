// line_kinds.h - how each kind of line is opened; the factory and the tests use these.
//
// One function per kind, each in its own file. Each returns null with a one-line message naming
// the line when it cannot open; none prints.
#pragma once

#include "line/line.h"

#include <memory>
#include <string>

namespace mirravane {

// The device at wanted.path with wanted.settings, and wanted.dtr and wanted.rts where set.
std::unique_ptr<Line> OpenDeviceLine(const LineChoice& wanted, SysIo& io, std::string* error);
std::unique_ptr<Line> OpenPtyLine(SysIo& io, std::string* error);
std::unique_ptr<Line> OpenTcpLine(const std::string& host, const std::string& port, SysIo& io,
                                  std::string* error);
// A telnet or rfc2217 line at wanted.host and wanted.port; rfc2217 with wanted.settings, and
// wanted.dtr and wanted.rts where set, asked of the server. A server that refuses or does not
// answer leaves a usable line and a warning (WarnAboutLine).
std::unique_ptr<Line> OpenTelnetLine(const LineChoice& wanted, SysIo& io, std::string* error);
// raw: exec-raw:, a raw pty; else a terminal as a person's, 80 x 24 until told otherwise.
std::unique_ptr<Line> OpenExecLine(const std::string& command, bool raw, SysIo& io,
                                   std::string* error);
std::unique_ptr<Line> OpenSimLine(const SimSettings& settings, std::string* error);

// The descriptor SetLineStopFd chose, or -1.
int LineStopFd();
// Whether it is readable now (the user asked to stop waiting).
bool LineStopAsked();

// Hands text to the sink SetLineWarningSink chose (line.h).
void WarnAboutLine(const std::string& text);

// "what: <errno text>", the tail of most messages.
std::string ErrnoText(int error);

}  // namespace mirravane
