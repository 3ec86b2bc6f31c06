// cli.h - the command line of mirravane: a command and its options, parsed without side effects.
#pragma once

#include <string>
#include <vector>

namespace mirravane {

struct Options {
  std::string command;  // "" (interactive), "send", "setup", "info", "custom"
  std::vector<std::string> args;
  std::string pip_path;  // --pip: the plug-in file; empty: the host's plug-in folder
  std::string line;      // --line: sim (default), pty, a device, tcp:HOST:PORT, exec:COMMAND
  std::string serial;    // --serial: speed and framing of a device, e.g. "115200 8N1"
  std::string flow;      // --flow: none, rtscts, xonxoff
  std::string upload_dir;
  std::string escape = "C-a";  // --escape: the interactive terminal's command key
  std::string script;          // --script: actions of the person at the screen, for batch use
  bool binary = false;         // --binary: send files byte for byte, CR LF included
  bool help = false;
  bool version = false;
};

// Parses argv; on error returns false with a one-line message.
bool ParseCommandLine(int argc, char** argv, Options* options, std::string* error);

// The --help text.
std::string UsageText();

}  // namespace mirravane
