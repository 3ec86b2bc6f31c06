// info.h - the plug-in's identity and settings as `mirravane info` prints them.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "plugins/plugin.h"
#include "ui/presentation.h"

namespace mirravane {

// Prints what pipIntro announced, the module's exports with ordinals and its description,
// each line within 80 columns.
void PrintPluginInfo(std::ostream& out, Plugin& plugin);

// Prints where the user profile is and, one per line, the settings the plug-in's options
// dialog showed (values, or why they are not known: unread), as `--set LABEL=VALUE` takes
// them ("Delay = 020"); unreadable (from UserProfileError) says instead that they are not
// known.
void PrintPluginSettings(std::ostream& out, const std::optional<std::vector<DialogValue>>& values,
                         const std::string& unread, const std::string& unreadable);

// Reads the user profile now: "" when it read (or there is none yet), else one line naming
// the file and why it cannot be read ("the user profile PATH why").
std::string UserProfileError();

}  // namespace mirravane
