// profile.h - the configuration file's sections applied to Options: [default], then a profile.
//
// Every entry of every section is checked first, so a fault anywhere in the file is found
// whichever profile is used, and nothing of a faulty file is applied.
#pragma once

#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/config_file.h"

namespace mirravane {

// Checks the whole file, then applies [default] and, when profile is not empty, [profile]
// over *options. On a fault returns false with "PATH:LINE: what is wrong" and leaves
// *options as it was. The profile must exist (the caller reports a missing one).
bool ApplyConfig(const ConfigFile& config, std::string_view profile, Options* options,
                 std::string* error);

}  // namespace mirravane
