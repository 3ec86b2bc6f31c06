// setup_call.h - the plug-in's options dialog, and whether what it wrote reached the profile.
//
// A plug-in's pipSetup writes its settings with PrfWriteProfileData and may ignore the answer,
// as the ASCII plug-in does. The host asks the platform layer afterwards (Os2QueryProfileWrite)
// whether a write made during the dialog failed, and why, so the person is told instead of
// finding the old settings next time. The terminal shows the text in a message box, the batch
// command as its one-line outcome.
#pragma once

#include <pip.h>

#include <string>

namespace mirravane {

struct SetupResult {
  LONG rc = 0;             // pipSetup's result
  std::string not_stored;  // "the settings were not stored: <reason>", or "" when all were
  bool wrote = false;      // the dialog wrote to the profile (no write: it was cancelled)
};

class PluginRun;

// pipSetup on a started plug-in, with what its writes did.
SetupResult CallSetup(const PluginRun& run);

}  // namespace mirravane
