// commands.cpp - the table of commands.
#include "cli/commands.h"

#include <cstddef>

namespace mirravane {
namespace {

// Holds one fixed table with a row for each command, and the lookups that read it. FindCommand
// goes from a typed word to its row and CommandOf from an id to the same row, both handing out the
// table's own entries, which last for the whole run. NeedsPerson then weighs a row's flags against
// the number of arguments. The terminal's row must stay first, because CommandOf falls back to it.
constexpr CommandSpec kCommands[] = {
    {CommandId::kTerminal, "", kNeedsLine | kNeedsPlugin | kAsksPerson, 0, 0, true, "", "",
     "the interactive terminal needs a terminal on standard input and output"},
    {CommandId::kSend, "send", kNeedsLine | kNeedsPlugin | kAsksPerson | kAsksWithoutArgs, 0, -1,
     true, "[FILE...]",
     "upload FILE (- for standard input; none: the file dialog);\nseveral with YMODEM, ZMODEM or "
     "KERMIT",
     "send without a FILE opens the file dialog: run it on a terminal or give a --script"},
    {CommandId::kReceive, "receive", kNeedsLine | kNeedsPlugin, 0, 1, true, "[NAME]",
     "receive files into --download-dir (NAME: the file's name\nfor a protocol that "
     "carries none, such as XMODEM)",
     ""},
    {CommandId::kRun, "run", kNeedsLine | kNeedsPlugin, 1, -1, false, "SCRIPT [ARGS]",
     "run a Lua script that sends, waits for what the device\nsays and uploads (doc/scripts.md)",
     ""},
    {CommandId::kSetup, "setup", kNeedsPlugin | kAsksPerson, 0, 0, true, "",
     "the plug-in's options dialog",
     "setup shows a dialog: run it on a terminal or give a --script"},
    {CommandId::kInfo, "info", kNeedsPlugin, 0, 0, false, "",
     "the plug-in's identity and its settings, as --set takes\nthem, with the user profile "
     "that keeps them",
     ""},
    {CommandId::kCustom, "custom", kNeedsPlugin | kDrawsOnTerminal, 0, 0, false, "",
     "press the plug-in's custom button", ""},
    {CommandId::kPlugins, "plugins", 0, 0, 0, false, "",
     "the plug-ins found, and those that could not be loaded", ""},
};

}  // namespace

std::span<const CommandSpec> Commands() { return kCommands; }

const CommandSpec* FindCommand(std::string_view word) {
  // The terminal's row has an empty name, so without this test an empty word would match it.
  if (word.empty()) return nullptr;
  for (const CommandSpec& c : kCommands)
    if (c.name == word) return &c;
  return nullptr;
}

const CommandSpec& CommandOf(CommandId id) {
  for (const CommandSpec& c : kCommands)
    if (c.id == id) return c;
  // Reached only for an id that no row carries.
  return kCommands[0];
}

// With "send" no argument gives true and one FILE gives false; "setup" lacks kAsksWithoutArgs, so
// it gives true whatever the count.
bool NeedsPerson(const CommandSpec& command, std::size_t arg_count) {
  if ((command.needs & kAsksPerson) == 0) return false;
  return (command.needs & kAsksWithoutArgs) == 0 || arg_count == 0;
}

}  // namespace mirravane
