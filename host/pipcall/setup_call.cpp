// setup_call.cpp - pipSetup between two looks at the profile's write record.
#include "pipcall/setup_call.h"

#include <cstring>

#include <os2ext.h>

#include "pipcall/plugin_run.h"
#include "text/printable.h"

namespace mirravane {

// Counts the profile's writes before and after the dialog runs, so a failure is reported only for
// a write made in between.
SetupResult CallSetup(const PluginRun& run) {
  OS2PROFILEWRITE before{}, after{};
  Os2QueryProfileWrite(&before);
  SetupResult result;
  result.rc = run.Setup();
  Os2QueryProfileWrite(&after);
  result.wrote = after.cWrites != before.cWrites;
  // The last write's status may predate the dialog, so it matters only once the count has moved.
  if (!result.wrote || after.fLastOk) return result;
  // The length is bounded by the array, so a reason that fills it without a terminator is not read
  // past its end.
  std::string reason(after.szReason, strnlen(after.szReason, sizeof after.szReason));
  if (reason.empty() && after.lErrno != 0) reason = std::strerror(after.lErrno);
  if (reason.empty()) reason = "the profile refused the write";
  result.not_stored = "the settings were not stored: " + Printable(reason);
  return result;
}

}  // namespace mirravane
