// key_commands.h - the terminal's commands behind the escape key, in one table.
//
// Each command is a key, a word or two for the status line's hint, a line for the help window
// and an action; the hint, the help and the key loop all read the same table, so a command
// added here is offered, explained and run alike. EscapeKeys tells what a key means: the
// escape key arms it, and the next key is a command (a letter also with Ctrl still held, so
// Ctrl-A Ctrl-S is Ctrl-A s), the escape key again (sent on as itself) or Esc (nothing).
#pragma once

#include <os2.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "text/status_line.h"

namespace mirravane {

// "Ctrl-A" for the control code 1.
std::string EscapeKeyName(int key);

struct TerminalCommand {
  char key = 0;            // the key after the escape key, as typed without Ctrl ('s', '?', '[')
  std::string hint;        // for the status line ("send")
  std::string help;        // for the help window ("send a file with the plug-in")
  int hint_rank = 1;       // a narrow status line drops the highest ranks first
  bool in_dialog = false;  // may run while a dialog has the keyboard
  std::function<void()> run;
};

class CommandTable {
 public:
  void Add(TerminalCommand command);
  const TerminalCommand* Find(char key) const;
  std::span<const TerminalCommand> all() const { return commands_; }

  // The hint shown once the escape key was typed: "Ctrl-A: s send  o options ...". While a
  // dialog has the keyboard only the commands that work there are offered.
  std::vector<StatusPart> Hint(int escape, bool in_dialog) const;

 private:
  std::vector<TerminalCommand> commands_;
};

class EscapeKeys {
 public:
  enum class Meaning {
    kKey,      // an ordinary key: the caller handles it
    kArmed,    // the escape key: a command follows
    kCommand,  // the command key in command()
    kEscape,   // the escape key twice: send it on
    kNothing,  // Esc after the escape key: no command
  };

  explicit EscapeKeys(int escape) : escape_(escape) {}
  int escape() const { return escape_; }
  bool armed() const { return armed_; }
  void Disarm() { armed_ = false; }

  // A key as WM_CHAR reports it (KC_* flags, character, virtual key).
  Meaning Feed(ULONG flags, USHORT ch, USHORT vk);
  char command() const { return command_; }

 private:
  int escape_;
  bool armed_ = false;
  char command_ = 0;
};

}  // namespace mirravane
