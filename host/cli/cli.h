// cli.h - the command line of mirravane: a command and its options, parsed without side effects.
//
// Options is what the rest of the program sees: the command line resolved over the named
// profile of the configuration file (command-line options win), every value checked. Parsing
// prints nothing and exits nothing; a wrong command line is one line of text and exit status 2.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "line/line.h"

namespace mirravane {

// Maps of received, typed and locally echoed characters, named as picocom names them.
struct CharMaps {
  std::vector<std::string> input;   // --imap: lfcrlf, crlf, crcrlf, igncr, ignlf, delbs, bsdel
  std::vector<std::string> output;  // --omap: the same names, applied to what is typed
  std::vector<std::string> echo;    // --emap: applied to the local echo of what is typed
};

struct Options {
  // --- What to run.
  std::string command;  // the command's word (cli/commands.h); "" for the terminal
  CommandId command_id = CommandId::kTerminal;
  std::vector<std::string> args;
  std::string profile;      // the named section of the configuration file in use ("" for none)
  bool list_ports = false;  // --list: show the serial ports there are, then exit

  // --- The line.
  std::string line;        // the device positional or --line: sim (default), pty, a device path,
                           // tcp:HOST:PORT, exec:COMMAND, exec-raw:COMMAND, sim:OPTIONS; never ""
  LineChoice line_choice;  // the line parsed, once: what OpenLine opens (its settings,
                           // DTR and RTS are those below)
  LineSettings line_settings;        // speed, framing and flow (-b -d -p -s -f, --serial, --flow)
  bool line_settings_given = false;  // the line is a serial device and the command line or the
                                     // configuration file set some of those (for another line
                                     // the command line may not, and the file's are dropped)
  std::optional<bool> dtr;           // --dtr on|off at start; unset: leave as the device opens
                                     // (always unset for a line that is no serial device)
  std::optional<bool> rts;           // --rts on|off
  bool reconnect = true;             // --no-reconnect turns it off
  std::string share;                 // --share unix:PATH|tcp:[ADDRESS:]PORT: the terminal's line
                                     // offered to other programs (parsed by the terminal)
  bool auto_transfer = true;         // --no-auto: the terminal starts no transfer the remote asks
                                     // for (a plug-in's automatic upload or download sequence)
  int wait_seconds = 30;    // --wait: how long `--line pty send` waits for a peer to attach
  int exec_wait_ms = 5000;  // --exec-wait: how long send gives the program on an exec: line or
                            // a new pty to read the last bytes

  // --- Plug-ins.
  std::vector<std::string> pip;  // --pip PATH|NAME, repeatable: extra plug-ins by path, or the
                                 // one to use by its module or protocol name; the file's plugin
                                 // comes first, and the last entry decides (PluginSet::Choose)
  std::vector<std::string> set;  // setup --set "Label=value", in order

  // --- The screen and the session.
  int scrollback = 10000;       // --scrollback N: lines kept above the remote's screen
  std::string log;              // --log FILE: everything received, appended (a "~/" of the
                                // configuration file already made the home folder)
  bool log_timestamps = false;  // --log-timestamps
  CharMaps maps;
  bool local_echo = false;         // --echo
  bool quiet = false;              // --quiet: batch commands show neither progress nor the echo
  std::string timestamps = "off";  // --timestamps off|wall|start|delta: the time on the screen
                                   // at each line's start (never in the log or on the line)
  std::string init_string;         // --initstring TEXT, escapes decoded: sent once connected
  bool exit_after_init = false;    // --exit: quit once the init string is sent
  int exit_after_ms = 0;           // --exit-after MS: quit after MS with nothing sent or
                                   // received (0: never)
  bool clear_on_quit = false;      // --clear-on-quit: leave no copy of the last screen behind

  // --- As before.
  std::string upload_dir;
  // --- Receiving.
  std::string download_dir;      // --download-dir DIR: where received files land ("": here)
  std::string existing = "new";  // --existing new|overwrite|skip: a received file's name taken
  bool keep_partial = false;     // --keep-partial: a file not received whole stays as NAME.part
  std::string escape = "C-a";    // -e, --escape: the terminal's command key, "C-a" .. "C-z"
  int escape_key = 1;            // the same key as the control code it sends, 1 (C-a) .. 26
  std::string script;            // --script: actions of the person at the screen, for batch use
  bool binary = false;           // --binary: send files byte for byte, CR LF included
  bool help = false;
  bool version = false;
};

// Parses argv over the configuration file (ConfigFilePath() in cli/config_file.h); on error
// returns false with a one-line message, which main reports with exit status 2. --help,
// --version and --list read no file: they work whatever the file holds.
bool ParseCommandLine(int argc, char** argv, Options* options, std::string* error);

// The same over the configuration file at config_path ("" for none).
bool ParseCommandLine(int argc, char** argv, const std::string& config_path, Options* options,
                      std::string* error);

// The --help text.
std::string UsageText();

}  // namespace mirravane
