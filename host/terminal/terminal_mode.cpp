// terminal_mode.cpp - the interactive terminal's entry point and the escape key's name.
//
// RunTerminal makes the terminal's one object for the run and lets it run; everything the
// terminal does lives in terminal.cpp and the files beside it.
#include "terminal/terminal_mode.h"

#include <cctype>

#include "terminal/terminal.h"

namespace mirravane {

int ParseEscapeKey(const std::string& name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  char letter = 0;
  if (n.size() == 3 && (n.rfind("c-", 0) == 0)) letter = n[2];
  if (n.size() == 2 && n[0] == '^') letter = n[1];
  if (n.size() == 6 && n.rfind("ctrl-", 0) == 0) letter = n[5];
  if (letter < 'a' || letter > 'z') return 0;
  return letter - 'a' + 1;
}

CommandResult RunTerminal(HostContext& host, os2::tty::TtyBackend& tty, std::unique_ptr<Line>& line,
                          const LineChoice& choice, int escape_key) {
  Terminal terminal(host, tty, line, choice, escape_key);
  return terminal.Run();
}

}  // namespace mirravane
