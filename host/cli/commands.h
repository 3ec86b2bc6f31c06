// commands.h - the commands of mirravane, one entry each: its word, what it needs, its
// arguments and its --help lines.
//
// The command line, the configuration file (a profile may not take a command's name), --help,
// the presentation (whether a person must answer) and the dispatch all read this one table;
// nothing else compares command words. What each command runs is the application layer's
// (app/run_command.h), keyed by the same CommandId, so this layer knows no host context.
#pragma once

#include <span>
#include <string_view>

namespace mirravane {

enum class CommandId { kTerminal, kSend, kReceive, kRun, kSetup, kInfo, kCustom, kPlugins };

// What a command needs before it runs.
enum CommandNeeds : unsigned {
  kNeedsLine = 1,         // an open line (and the session log)
  kNeedsPlugin = 2,       // a plug-in chosen and loaded
  kAsksPerson = 4,        // a dialog a person (or a --script) must answer
  kAsksWithoutArgs = 8,   // such a dialog only when no argument names the file
  kDrawsOnTerminal = 16,  // the windows are drawn on a terminal, though none must be answered
};

struct CommandSpec {
  CommandId id;
  std::string_view name;  // the word; "" for the terminal, which runs without one
  unsigned needs;         // CommandNeeds
  int min_args;           // arguments it needs
  int max_args;           // arguments it takes at most (-1: any number)
  bool takes_set;         // --set LABEL=VALUE applies to it
  std::string_view args;  // how --help writes its arguments ("[FILE]")
  std::string_view help;  // its --help text; '\n' starts a continuation line
  // What it says when it needs a person and none is there.
  std::string_view needs_person;
};

// Every command, the terminal first, then in the order --help lists them.
std::span<const CommandSpec> Commands();
// The command of a word (nullptr for none; "" is not a command word).
const CommandSpec* FindCommand(std::string_view word);
const CommandSpec& CommandOf(CommandId id);
// Whether the command, with this many arguments, needs someone to answer a dialog.
bool NeedsPerson(const CommandSpec& command, std::size_t arg_count);

}  // namespace mirravane
