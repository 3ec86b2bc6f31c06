// host_context.h - what every command of mirravane runs with: the options, the plug-in, the
// session that serves it, the windows, and where its words go; and how a command ends.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"
#include "pipcall/session.h"
#include "plugins/plugin.h"
#include "ui/windows.h"

namespace mirravane {

class BatchOutput;
class PluginSet;
class Presentation;
class SessionLog;

struct CommandResult {
  int status = 0;       // the process's exit status
  std::string message;  // one line for stderr when status != 0 (or a summary when 0)
};

struct HostContext {
  const Options& options;
  Plugin& plugin;
  Session& session;
  HostWindows& windows;
  BatchOutput* output = nullptr;         // the batch commands' stdout and stderr (null: none)
  SessionLog* log = nullptr;             // --log, when open
  bool windows_on_terminal = false;      // the tty backend draws the windows (the echo is held)
  Presentation* presentation = nullptr;  // who answers the dialogs (setup asks after --set)
  PluginSet* plugins = nullptr;          // every loaded plug-in, plugin the current one (null:
                                         // only plugin; the terminal's list switches among them)
  std::vector<std::string> notes;        // lines for stderr held while the windows are drawn on
                                         // the terminal, said by main once they are gone
  bool plugin_from_profile = false;      // plugin is the stored choice (neither the command
                                         // line nor the configuration file named one)
};

}  // namespace mirravane
