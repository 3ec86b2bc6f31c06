// escape_key.cpp - the escape key's name, checked by every command, the terminal or not (so
// it lives in the program, not in the screen module).
#include <cctype>

#include "terminal/terminal_mode.h"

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

}  // namespace mirravane
