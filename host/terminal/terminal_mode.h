// terminal_mode.h - the interactive terminal: the remote's screen, keys to the line, and the
// plug-in's and the terminal's commands behind an escape key.
//
// RunTerminal takes the screen, the maps, local echo and reconnect from the resolved Options and
// runs until the user quits (Ctrl-A q, also from a dialog). Keys no dialog takes go to the line,
// the line's bytes to the screen; during an upload the plug-in owns the line. A device that goes
// away is waited for and opened again; the new line takes the old one's place.
#pragma once

#include <memory>
#include <string>

#include "app/host_context.h"
#include "line/line.h"

namespace os2::tty {
class TtyBackend;
}

namespace mirravane {

// Runs the terminal until the user quits; the result is the exit status and, on failure, why.
// line is open, opened from choice; it may hold another line (or none) afterwards.
CommandResult RunTerminal(HostContext& host, os2::tty::TtyBackend& tty, std::unique_ptr<Line>& line,
                          const LineChoice& choice, int escape_key);

}  // namespace mirravane
