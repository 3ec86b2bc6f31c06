// cli.cpp - command-line parsing for mirravane.
//
// Two steps. The arguments are first split into option assignments and words, checking only
// that each option exists and has its value; the words then say which command, line or
// profile is meant. The options are applied last, over [default] and the profile of the
// configuration file, through the same settings table the file uses, so the command line
// always wins. Nothing is opened but the configuration file, and nothing is printed.
#include "cli/cli.h"

#include <string_view>
#include <vector>

#include "cli/config_file.h"
#include "text/message_lines.h"
#include "cli/profile.h"
#include "cli/settings.h"

namespace mirravane {
namespace {

// One option as the user gave it, its value still unchecked text. The setting pointer is never
// null, because SplitArguments refuses an unknown option before it stores anything.
struct Assignment {
  const Setting* setting;
  std::string value;
  std::string option;  // as the user wrote its name: "-b", "--baud"
};

// What SplitArguments makes of argv before any meaning is given to the words. The assignments keep
// the order in which they were typed, and ApplyAssignments follows that order.
struct Arguments {
  std::vector<Assignment> assignments;
  std::vector<std::string> words;  // the positional words, in order
  bool help = false, version = false, list = false;
};

// The separator goes in front of a word only once the result holds text, so "a", "b" with ", "
// gives "a, b" and an empty list gives "".
std::string Join(std::span<const std::string_view> words, std::string_view separator) {
  std::string out;
  for (std::string_view w : words)
    out += (out.empty() ? "" : std::string(separator)) + std::string(w);
  return out;
}

// Cuts the argument at '=' so that a value is neither searched nor shown: "--buad=9600" is looked
// up as "buad". A name without '=' stays whole, since find then returns npos. Only long names get
// a suggestion.
std::string UnknownOption(std::string_view arg) {
  std::string_view name = arg.substr(0, arg.find('='));
  if (name.starts_with("--")) {
    // These three are matched directly in SplitArguments, not through the settings table, so they
    // are added by hand to be suggested too.
    std::vector<std::string_view> longs = {"help", "version", "list"};
    for (const Setting& s : AllSettings())
      if (!s.long_name.empty()) longs.push_back(s.long_name);
    std::string_view near = ClosestName(name.substr(2), longs);
    if (!near.empty())
      return "unknown option " + ShownText(name) + " (did you mean --" + std::string(near) + "?)";
  }
  return "unknown option " + ShownText(name) + " (see --help)";
}

// Sorts each argument after the program name into a word, one of the flags, or an assignment.
// Values are only attached here, not judged; ApplySetting does that later. On false, *out may be
// partly filled.
bool SplitArguments(int argc, char** argv, Arguments* out, std::string* error) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A lone "-" counts as a word, which lets it reach a command as an argument. The length test
    // also guarantees that arg[1] exists for the short option lookup below.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      out->words.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
    } else if (arg == "-h" || arg == "--help") {
      out->help = true;
    } else if (arg == "--version") {
      out->version = true;
    } else if (arg == "--list") {
      out->list = true;
    } else {
      const bool is_long = arg.starts_with("--");
      std::string_view name;
      // Optional rather than an empty string, so that "--name=" (an empty value was given) differs
      // from "--name" (the value is the next argument).
      std::optional<std::string_view> attached;  // a value written into the same argument
      const Setting* setting = nullptr;
      if (is_long) {
        std::size_t eq = arg.find('=');
        name = arg.substr(0, eq);
        if (eq != std::string_view::npos) attached = arg.substr(eq + 1);
        setting = FindLongOption(name.substr(2));
      } else {
        name = arg.substr(0, 2);
        // Everything after the letter is the value: "-b9600" is "-b" with "9600". No '=' is
        // stripped, and short switches cannot be bundled, since "-xy" reads "y" as a value for
        // "-x" and a switch refuses one.
        if (arg.size() > 2) attached = arg.substr(2);
        setting = FindShortOption(arg[1]);
      }
      if (setting == nullptr) {
        *error = UnknownOption(arg);
        return false;
      }
      std::string value;
      if (setting->is_switch()) {
        if (attached) {
          *error = std::string(name) + " takes no value";
          return false;
        }
        value = setting->switch_value;
      } else if (attached) {
        value = *attached;
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, even "--" or one that begins with
        // '-'. Advancing i keeps it from being read again as an option or word.
        value = argv[++i];
      } else {
        *error = std::string(name) + " needs a value (" + std::string(setting->metavar) + ")";
        return false;
      }
      out->assignments.push_back({setting, std::move(value), std::string(name)});
    }
  }
  return true;
}

// Stops at the first setting that fails, leaving the earlier ones applied; ParseCommandLine
// therefore works on a local copy. The error is prefixed with the option as typed.
bool ApplyAssignments(const Arguments& arguments, Options* options, std::string* error) {
  for (const Assignment& a : arguments.assignments) {
    std::string why;
    if (!ApplySetting(*a.setting, a.value, options, &why)) {
      *error = a.option + ": " + why;
      return false;
    }
  }
  return true;
}

// Words the error for a first word that is neither command, line nor profile. A close match among
// commands and profiles ends the message early; otherwise it lists the commands and says why no
// profile fits: no file in use, file absent, file without profiles, or the names it has.
std::string UnknownWord(std::string_view word, const ConfigFile& config) {
  std::vector<std::string_view> known(CommandWords().begin(), CommandWords().end());
  std::vector<std::string_view> profiles = config.ProfileNames();
  known.insert(known.end(), profiles.begin(), profiles.end());
  std::string text = "unknown command or profile '" + ShownText(word) + "'";
  std::string_view near = ClosestName(word, known);
  if (!near.empty()) return text + " (did you mean " + std::string(near) + "?)";
  text += " (commands: " + Join(CommandWords(), ", ") + "; ";
  if (config.path.empty()) return text + "no configuration file in use)";
  const std::string path = ShownConfigPath(config.path);
  if (!config.exists) return text + "no profiles: " + path + " does not exist)";
  if (profiles.empty()) return text + "no profiles in " + path + ")";
  return text + "profiles in " + path + ": " + Join(profiles, ", ") + ")";
}

// Sets the error and returns false, so a check can fail in a single return statement.
bool Refuse(std::string* error, std::string message) {
  *error = std::move(message);
  return false;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, Options* options, std::string* error) {
  return ParseCommandLine(argc, argv, ConfigFilePath(), options, error);
}

// Fills a local Options and moves it to *options only on success, so a failed parse leaves the
// caller's object untouched.
bool ParseCommandLine(int argc, char** argv, const std::string& config_path, Options* options,
                      std::string* error) {
  Arguments arguments;
  if (!SplitArguments(argc, argv, &arguments, error)) return false;
  Options out;
  // Decided before any value is applied or the configuration file is read, so a bad value or a
  // broken file cannot keep the user from the help.
  if (arguments.help) {
    out.help = true;
    *options = std::move(out);
    return true;
  }
  // The options are applied and can still fail here, but the configuration file is not read and
  // the words are ignored.
  if (arguments.version || arguments.list) {
    if (!ApplyAssignments(arguments, &out, error)) return false;
    out.version = arguments.version;
    out.list_ports = arguments.list;
    *options = std::move(out);
    return true;
  }

  // The words: [DEVICE|PROFILE] [COMMAND [ARGS]].
  const std::vector<std::string>& words = arguments.words;
  std::string device, profile;
  std::size_t next = 0;
  // Commands are tested first, so a profile that shares a command's name cannot be chosen by this
  // word. For "work send a.bin" with a profile "work", next goes from 0 to 1 here and to 2 after
  // the command, leaving "a.bin" as the argument.
  if (next < words.size() && !IsCommand(words[next])) {
    (LooksLikeLine(words[next]) ? device : profile) = words[next];
    ++next;
  }
  if (next < words.size()) {
    if (!IsCommand(words[next])) {
      std::string_view near = ClosestName(words[next], CommandWords());
      return Refuse(error, "no command '" + ShownText(words[next]) + "' (" +
                               (near.empty() ? Join(CommandWords(), ", ")
                                             : "did you mean " + std::string(near) + "?") +
                               ")");
    }
    out.command = words[next];
    out.command_id = FindCommand(words[next++])->id;
  }
  out.args.assign(words.begin() + static_cast<std::ptrdiff_t>(next), words.end());

  ConfigFile config;
  if (!ReadConfigFile(config_path, &config, error)) return false;
  if (!profile.empty() && config.Find(profile) == nullptr)
    return Refuse(error, UnknownWord(profile, config));
  if (!ApplyConfig(config, profile, &out, error)) return false;
  out.profile = profile;

  if (!ApplyAssignments(arguments, &out, error)) return false;
  const Assignment* line_option = nullptr;
  const Assignment* serial_option = nullptr;
  // Keeps the last line option but the first serial one; both serve only to name the option in an
  // error.
  for (const Assignment& a : arguments.assignments) {
    if (a.setting->long_name == "line") line_option = &a;
    if (a.setting->scope != SettingScope::kAny && serial_option == nullptr) serial_option = &a;
  }
  if (!device.empty()) {
    if (line_option != nullptr)
      return Refuse(error, "the line is given twice, as '" + ShownText(device) + "' and with " +
                               line_option->option + " (give one)");
    std::optional<LineChoice> choice = ParseLineOption(device, error);
    if (!choice) return false;
    out.line = device;
    out.line_choice = std::move(*choice);
  }
  if (out.line.empty()) out.line = "sim";
  // On a line without a serial port, a serial option typed by the user is an error, while the same
  // setting from the configuration file is silently dropped.
  if (!HasSerialPort(out.line_choice)) {
    if (serial_option != nullptr)
      return Refuse(error, serial_option->option + " is for a serial device, and the line '" +
                               ShownText(out.line) + "' is none");
    // What [default] says of a device does not apply to this line.
    out.line_settings = LineSettings{};
    out.line_settings_given = false;
    out.dtr.reset();
    out.rts.reset();
  }

  // Copied last, because a device word replaces line_choice as a whole and the block above may
  // have cleared these values; copying earlier would lose or resurrect them.
  out.line_choice.settings = out.line_settings;
  out.line_choice.dtr = out.dtr;
  out.line_choice.rts = out.rts;

  // With no command word, command_id keeps its default, so the checks below also cover the
  // interactive terminal.
  const CommandSpec& command = CommandOf(out.command_id);
  if (!out.set.empty() && !command.takes_set)
    return Refuse(error, "--set is for setup, send, receive and the terminal");
  if (command.max_args == 1 && out.args.size() > 1)
    return Refuse(error, out.command + (command.id == CommandId::kReceive ? " takes one name"
                                                                          : " takes one file"));
  // The cast keeps the comparison signed, matching min_args.
  if (static_cast<int>(out.args.size()) < command.min_args)
    return Refuse(error, out.command + " needs " + std::string(command.args));
  if (command.max_args == 0 && !out.args.empty())
    return Refuse(error, "unexpected argument '" + ShownText(out.args[0]) + "'" +
                             (out.command.empty() ? "" : " after " + out.command));
  *options = std::move(out);
  return true;
}

}  // namespace mirravane
