// info.h - the plug-in's identity as `mirravane info` prints it.
#pragma once

#include <ostream>
#include <string>

#include "plugins/plugin.h"

namespace mirravane {

// Prints what pipIntro announced, the module's exports with ordinals and its description.
// Returns "" or, when the user profile could not be read, one line naming it and why.
std::string PrintPluginInfo(std::ostream& out, Plugin& plugin);

}  // namespace mirravane
