// cli.cpp - command-line parsing for mirravane.
#include "cli/cli.h"

#include <charconv>
#include <string_view>

#include "terminal/char_maps.h"

namespace mirravane {
namespace {

bool IsCommand(std::string_view word) {
  return word == "send" || word == "setup" || word == "info" || word == "custom";
}

constexpr int kMaxScrollback = 1000000;

// "lfcrlf,delbs" as names, each checked; "none" stands for no map.
bool ParseMapOption(std::string_view option, std::string_view list, std::vector<std::string>* names,
                    std::string* error) {
  names->clear();
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    if (!name.empty()) {
      if (!IsCharMapName(name)) {
        *error = "unknown map " + std::string(name) + " for " + std::string(option) +
                 " (maps: " + std::string(CharMapNames()) + ", none)";
        return false;
      }
      names->emplace_back(name);
    }
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  if (names->empty()) names->emplace_back("none");  // given empty: no map, not the default
  return true;
}

bool ParseScrollback(std::string_view text, int* lines, std::string* error) {
  int n = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size() || n < 0 || n > kMaxScrollback) {
    *error = "--scrollback takes a number of lines from 0 to " + std::to_string(kMaxScrollback) +
             ", not " + std::string(text);
    return false;
  }
  *lines = n;
  return true;
}

}  // namespace

std::string UsageText() {
  return "usage: mirravane [OPTIONS] [COMMAND [ARGS]]\n"
         "\n"
         "A serial terminal that uploads text files through its ASCII upload plug-in.\n"
         "\n"
         "Without a command: a full-screen terminal on the line. Ctrl-A then a key:\n"
         "  s send a file, o options, h custom button, r receive, i info, e local echo,\n"
         "  x hex view, [ scrollback (also Shift-PgUp, the wheel), ? help, q quit;\n"
         "  Ctrl-A twice sends Ctrl-A.\n"
         "\n"
         "Commands:\n"
         "  info           show the plug-in's identity, exports and current settings\n"
         "  custom         press the plug-in's custom button\n"
         "  send [FILE]    upload FILE (or choose it in the file dialog)\n"
         "  setup          change the plug-in's options (delay, echo)\n"
         "\n"
         "Options:\n"
         "  --pip PATH         load the plug-in from PATH instead of the program's own\n"
         "                     plug-in folder\n"
         "  --line LINE        the line: sim (a built-in echoing device, the default), pty,\n"
         "                     a device such as /dev/ttyUSB0, tcp:HOST:PORT, exec:COMMAND\n"
         "  --serial SETTINGS  speed and framing of a device, e.g. \"115200 8N1\"\n"
         "  --flow FLOW        flow control of a device: none, rtscts, xonxoff\n"
         "  --upload-dir DIR   folder the file dialog starts in (default: current folder)\n"
         "  --binary           send files byte for byte (CR LF stays CR LF)\n"
         "  --script FILE      act as the person at the screen from FILE (batch use)\n"
         "  -e, --escape KEY   the terminal's command key (default C-a)\n"
         "  --scrollback N     lines kept above the remote's screen (default 10000)\n"
         "  --echo             echo what is typed on the screen (Ctrl-A e toggles it)\n"
         "  --imap LIST        maps of what arrives, before the screen (comma-separated):\n"
         "                     crlf crcrlf igncr lfcr lfcrlf ignlf bsdel delbs\n"
         "  --omap LIST        maps of what is typed, before the line (Enter sends CR;\n"
         "                     crcrlf makes it CR LF, crlf LF)\n"
         "  --emap LIST        maps of the local echo (default delbs,crcrlf, or none)\n"
         "  -h, --help         show this text\n"
         "  --version          show the version\n"
         "\n"
         "Environment:\n"
         "  USER_INI           the profile file (default ~/.config/mirravane/user.ini)\n";
}

bool ParseCommandLine(int argc, char** argv, Options* options, std::string* error) {
  auto value_of = [&](int& i, std::string_view name, std::string* out) {
    std::string_view arg = argv[i];
    if (arg.size() > name.size() && arg[name.size()] == '=') {
      *out = std::string(arg.substr(name.size() + 1));
      return true;
    }
    if (i + 1 >= argc) {
      *error = std::string(name) + " needs a value";
      return false;
    }
    *out = argv[++i];
    return true;
  };
  auto is_option = [](std::string_view arg, std::string_view name) {
    return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                           arg[name.size()] == '=');
  };

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool ok = true;
    if (arg == "-h" || arg == "--help") {
      options->help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "--binary") {
      options->binary = true;
    } else if (is_option(arg, "--pip")) {
      std::string pip;
      ok = value_of(i, "--pip", &pip);
      if (ok) options->pip.push_back(pip);
    } else if (is_option(arg, "--line")) {
      ok = value_of(i, "--line", &options->line);
    } else if (is_option(arg, "--serial")) {
      std::string text;
      ok = value_of(i, "--serial", &text) &&
           ParseSerialSettings(text, &options->line_settings, error);
      options->line_settings_given = true;
    } else if (is_option(arg, "--flow")) {
      std::string text;
      ok = value_of(i, "--flow", &text) &&
           ParseFlowControl(text, &options->line_settings.flow, error);
      options->line_settings_given = true;
    } else if (is_option(arg, "--upload-dir")) {
      ok = value_of(i, "--upload-dir", &options->upload_dir);
    } else if (is_option(arg, "--escape")) {
      ok = value_of(i, "--escape", &options->escape);
    } else if (arg == "-e") {
      ok = value_of(i, "-e", &options->escape);
    } else if (arg == "--echo") {
      options->local_echo = true;
    } else if (is_option(arg, "--scrollback")) {
      std::string text;
      ok = value_of(i, "--scrollback", &text) && ParseScrollback(text, &options->scrollback, error);
    } else if (is_option(arg, "--imap") || is_option(arg, "--omap") || is_option(arg, "--emap")) {
      std::string_view name = arg.substr(0, 6);
      std::vector<std::string>* names = name == "--imap"   ? &options->maps.input
                                        : name == "--omap" ? &options->maps.output
                                                           : &options->maps.echo;
      std::string list;
      ok = value_of(i, name, &list) && ParseMapOption(name, list, names, error);
    } else if (is_option(arg, "--script")) {
      ok = value_of(i, "--script", &options->script);
    } else if (arg == "--") {
      for (++i; i < argc; ++i) options->args.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + std::string(arg) + " (see --help)";
      return false;
    } else if (options->command.empty() && options->args.empty()) {
      if (!IsCommand(arg)) {
        *error = "unknown command " + std::string(arg) + " (see --help)";
        return false;
      }
      options->command = std::string(arg);
    } else {
      options->args.emplace_back(arg);
    }
    if (!ok) return false;
  }
  if (options->command != "send" && !options->args.empty()) {
    *error = "unexpected argument " + options->args[0];
    return false;
  }
  if (options->command == "send" && options->args.size() > 1) {
    *error = "send takes one file";
    return false;
  }
  return true;
}

}  // namespace mirravane
