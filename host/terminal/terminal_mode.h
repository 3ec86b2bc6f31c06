// terminal_mode.h - the interactive terminal: the remote's screen, keys to the line, and the
// plug-in's and the terminal's commands behind an escape key.
//
// RunTerminal takes the screen, the scrollback, the maps and local echo from the resolved
// Options (scrollback, maps, local_echo) and runs until the user quits (Ctrl-A q, also from a
// dialog). Keys that no dialog takes go to the line; bytes from the line go to the screen.
// During an upload the plug-in owns the line: it reads received bytes through the host's
// services and echoes them onto the same remote screen.
#pragma once

#include <string>

#include "batch/commands.h"

namespace os2::tty {
class TtyBackend;
}

namespace mirravane {

class Line;
class RemoteScreen;

// The escape key from its name ("C-a" .. "C-z", "^A"); 0 when the name is not one.
int ParseEscapeKey(const std::string& name);

// Runs the terminal until the user quits; the result is the exit status and, on failure, why.
CommandResult RunTerminal(HostContext& host, os2::tty::TtyBackend& tty, Line& line, int escape_key);

}  // namespace mirravane
