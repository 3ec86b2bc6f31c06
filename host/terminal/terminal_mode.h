// terminal_mode.h - the interactive terminal: the remote's screen, keys to the line, and the
// plug-in's commands behind an escape key.
//
// One thread runs everything: a poll over the line and the terminal, the line's bytes into the
// remote screen (watching for the plug-in's automatic-upload sequence), the window system's
// input and messages, and a paced redraw. Keys that no dialog takes reach the host's frame and
// go to the line, except the escape key (Ctrl-A unless changed) and the command after it.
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
