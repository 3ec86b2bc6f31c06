// key_commands.cpp - the command table's hint and the escape key's two-key sequence.
//
// After the escape key the next key is read as the letter it would be without Ctrl (control
// codes 1 to 26), so Ctrl may stay held; the escape key again is sent on, and Esc (or a key
// that is no letter) ends the sequence without a command.
#include "terminal/key_commands.h"

#include <cctype>

namespace mirravane {

std::string EscapeKeyName(int key) {
  std::string name = "Ctrl-";
  name += static_cast<char>('A' + key - 1);
  return name;
}

void CommandTable::Add(TerminalCommand command) {
  for (TerminalCommand& c : commands_) {
    if (c.key == command.key) {
      c = std::move(command);
      return;
    }
  }
  commands_.push_back(std::move(command));
}

const TerminalCommand* CommandTable::Find(char key) const {
  for (const TerminalCommand& c : commands_)
    if (c.key == key) return &c;
  return nullptr;
}

std::vector<StatusPart> CommandTable::Hint(int escape, bool in_dialog) const {
  std::vector<StatusPart> parts;
  parts.push_back({EscapeKeyName(escape) + ":", 0, false, ""});
  for (const TerminalCommand& c : commands_) {
    if (in_dialog && !c.in_dialog) continue;
    parts.push_back(
        {std::string(1, c.key) + " " + c.hint, c.hint_rank, false, parts.size() == 1 ? " " : "  "});
  }
  if (in_dialog) parts.push_back({"(a dialog is open)", 2, false, "  "});
  return parts;
}

EscapeKeys::Meaning EscapeKeys::Feed(ULONG flags, USHORT ch, USHORT vk) {
  int control = 0;  // the control code the key stands for, if any
  if (ch > 0 && ch < 32) control = ch;
  if ((flags & KC_CTRL) && ch < 128 && std::isalpha(ch)) control = std::tolower(ch) - 'a' + 1;
  if (!armed_) {
    if (control != escape_) return Meaning::kKey;
    armed_ = true;
    return Meaning::kArmed;
  }
  armed_ = false;
  if (control == escape_) return Meaning::kEscape;
  if (vk == VK_ESC || ch == 0x1B) return Meaning::kNothing;
  if (control >= 1 && control <= 26) {  // Ctrl still held: Ctrl-S is s
    command_ = static_cast<char>('a' + control - 1);
  } else if (ch >= 0x20 && ch < 0x7F) {
    command_ = static_cast<char>(std::tolower(ch));
  } else {
    command_ = 0;  // not a command key (Backspace as DEL, an arrow, a UTF-8 byte)
  }
  return Meaning::kCommand;
}

}  // namespace mirravane
