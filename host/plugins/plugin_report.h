// plugin_report.h - `mirravane plugins` and `mirravane --version`: the plug-ins as a user reads
// them, each loaded one with its names and file, then each one that failed with the reason.
#pragma once

#include <ostream>
#include <string>

#include "plugins/plugin_set.h"

namespace mirravane {

// For every plug-in: protocol name, module name and description, then its file; '*' marks the
// one in use. Then "not loaded:" and one line per failure, and when none is in use, why
// (choice_error, what PluginSet::Choose said).
void PrintPluginList(std::ostream& out, const PluginSet& plugins, const std::string& choice_error);

// "mirravane 0.2.0", then one line per plug-in: its name, module and interface version.
void PrintVersion(std::ostream& out, const PluginSet& plugins);

}  // namespace mirravane
