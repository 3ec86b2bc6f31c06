// info.h - the plug-in's identity as `mirravane info` prints it.
#pragma once

#include <ostream>

#include "plugins/plugin.h"

namespace mirravane {

// Prints what pipIntro announced, the module's exports with ordinals and its description.
void PrintPluginInfo(std::ostream& out, Plugin& plugin);

}  // namespace mirravane
