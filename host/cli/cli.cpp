// cli.cpp - command-line parsing for mirravane.
#include "cli/cli.h"

#include <cstdlib>
#include <string_view>

namespace mirravane {
namespace {

bool IsCommand(std::string_view word) {
  return word == "send" || word == "setup" || word == "info" || word == "custom";
}

}  // namespace

std::string UsageText() {
  return "usage: mirravane [OPTIONS] [COMMAND [ARGS]]\n"
         "\n"
         "A serial terminal that uploads text files through its ASCII upload plug-in.\n"
         "\n"
         "Without a command: a full-screen terminal on the line. Ctrl-A then a key:\n"
         "  s send a file, o options, h custom button, r receive, i info, ? help, q quit;\n"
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
         "  --quiet            send shows neither progress nor what the remote echoes\n"
         "  --log FILE         append everything received to FILE\n"
         "  --log-timestamps   start each line of the log with the local time\n"
         "  --wait SECONDS     how long send on a new pty waits for a program to attach\n"
         "                     (default 30)\n"
         "  --script FILE      act as the person at the screen from FILE (batch use)\n"
         "  --escape KEY       the terminal's command key (default C-a)\n"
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
    } else if (arg == "--quiet") {
      options->quiet = true;
    } else if (arg == "--log-timestamps") {
      options->log_timestamps = true;
    } else if (is_option(arg, "--log")) {
      ok = value_of(i, "--log", &options->log);
      if (ok && options->log.empty()) {
        *error = "--log needs a file name";
        ok = false;
      }
    } else if (is_option(arg, "--wait")) {
      std::string text;
      ok = value_of(i, "--wait", &text);
      if (ok) {
        char* end = nullptr;
        long seconds = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || seconds < 0 || seconds > 86400) {
          *error = "--wait takes whole seconds from 0 to 86400, not " + text;
          ok = false;
        } else {
          options->wait_seconds = static_cast<int>(seconds);
        }
      }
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
