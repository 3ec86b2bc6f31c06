// terminal_mode.cpp - the interactive terminal's entry point (the escape key's name is in
// escape_key.cpp).
//
// RunTerminal makes the terminal's one object for the run and lets it run; everything the
// terminal does lives in terminal.cpp and the files beside it.
#include "terminal/terminal_mode.h"

#include "terminal/terminal.h"

namespace mirravane {

CommandResult RunTerminal(HostContext& host, os2::tty::TtyBackend& tty, std::unique_ptr<Line>& line,
                          const LineChoice& choice, int escape_key) {
  Terminal terminal(host, tty, line, choice, escape_key);
  return terminal.Run();
}

}  // namespace mirravane
