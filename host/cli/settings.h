// settings.h - every setting the command line and the configuration file share, in one table.
//
// A setting has its names (a long option, perhaps a short one, perhaps a key of the
// configuration file) and one function that checks a value and stores it in Options. Both
// the command line and the file go through the table, so a value means the same and is
// refused in the same words wherever it is written. Nothing here reads files or the
// environment, prints or exits.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/cli.h"

namespace mirravane {

enum class SettingScope {
  kAny,
  kSerialSettings,  // speed, framing, flow: only for a serial device (sets line_settings_given)
  kSerialModem,     // DTR and RTS: only for a serial device
};

struct Setting {
  std::string_view long_name;     // "baud" for --baud; "" when only the file has it
  char short_name;                // 'b' for -b, or 0
  std::string_view key;           // the configuration file's key, or "" when it has none
  std::string_view metavar;       // "SPEED" for a setting that takes a value; "" for a switch
  std::string_view switch_value;  // what a switch on the command line stands for ("on", "off")
  SettingScope scope;
  bool path_value;  // a value in the file may start with ~/ for the home folder
  // Checks value and stores it; on error returns false with a message that quotes the value
  // and says what would be accepted (the caller names the option or the file and line).
  bool (*apply)(std::string_view value, Options* options, std::string* error);

  bool is_switch() const { return metavar.empty(); }
};

std::span<const Setting> AllSettings();
const Setting* FindLongOption(std::string_view name);
const Setting* FindShortOption(char name);
const Setting* FindConfigKey(std::string_view key);

// Applies one setting's value (the switch value for a switch on the command line) and notes
// in options->line_settings_given that a serial setting was asked for.
bool ApplySetting(const Setting& setting, std::string_view value, Options* options,
                  std::string* error);

// The command words (cli/commands.h), in the order the usage text names them.
std::span<const std::string_view> CommandWords();
bool IsCommand(std::string_view word);

// The line a word names, parsed by the line's own grammar (line/line.h) and worded for the
// command line when it is none.
std::optional<LineChoice> ParseLineOption(std::string_view line, std::string* error);
// Whether a line's word names a serial port, local or over RFC 2217 (the serial settings apply).
bool IsSerialDevice(std::string_view line);

// The closest of candidates to word when it is a likely typing mistake of it, else "".
std::string_view ClosestName(std::string_view word, std::span<const std::string_view> candidates);

}  // namespace mirravane
