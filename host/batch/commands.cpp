// commands.cpp - setup, custom and info as batch commands (send has a file of its own).
//
// The host never writes into the plug-in's settings block: the settings are the plug-in's own,
// loaded by its pipInit from the profile and changed only through its options dialog. Whether
// the dialog's settings were stored the host learns from the platform layer's write record.
// `setup --set` is the same dialog answered by the headless driver (ui/presentation.h), so the
// plug-in checks and stores what it is given exactly as when a person types it.
#include "batch/commands.h"

#include <iostream>

#include "batch/setup_check.h"
#include "plugins/held_profile_writes.h"
#include "plugins/info.h"
#include "ui/presentation.h"

namespace mirravane {
namespace {

// Calls pipInit before and pipCleanup after the body, as the plug-in expects.
template <typename Body>
CommandResult WithSettings(HostContext& host, Body body) {
  PIP_SOCKET& pps = host.session.socket();
  PIP_PLUG& ppp = host.plugin.plug();
  if (ppp.pipInit(&pps, &ppp) != 0) return {1, "the plug-in could not create its settings"};
  CommandResult result = body(pps, ppp);
  ppp.pipCleanup(&pps, &ppp);
  return result;
}

}  // namespace

CommandResult RunSetup(HostContext& host) {
  if (host.presentation != nullptr) host.presentation->SetPluginName(host.plugin.module_name());
  return WithSettings(host, [&](PIP_SOCKET& pps, PIP_PLUG& ppp) -> CommandResult {
    SetupResult setup = RunPluginSetup(pps, ppp);
    if (setup.rc != 0) return {1, "the plug-in's options dialog did not run"};
    if (host.presentation != nullptr)
      if (std::string unmade = host.presentation->UnmadeSettings(); !unmade.empty())
        return {1, unmade};
    if (!setup.not_stored.empty()) return {1, setup.not_stored};
    // The dialog's OK stores the settings; a dialog that stored nothing was cancelled.
    if (!setup.wrote) return {1, "setup cancelled; nothing stored"};
    return {0, ""};
  });
}

CommandResult RunCustom(HostContext& host) {
  PIP_SOCKET& pps = host.session.socket();
  PIP_PLUG& ppp = host.plugin.plug();
  if (ppp.pipCustom(&pps, &ppp) != 0) return {1, "the plug-in's custom button failed"};
  return {0, ""};
}

// The settings are read from the plug-in's own options dialog, opened with nobody but a reader
// at the screen and cancelled; the profile's writes are held meanwhile, so not even a
// plug-in that stores on Cancel changes the file.
CommandResult RunInfo(HostContext& host) {
  PrintPluginInfo(std::cout, host.plugin);
  const std::string unreadable = UserProfileError();
  std::optional<std::vector<DialogValue>> values;
  std::string unread;
  if (unreadable.empty()) {
    PIP_SOCKET& pps = host.session.socket();
    PIP_PLUG& ppp = host.plugin.plug();
    if (ppp.pipInit(&pps, &ppp) != 0) {
      unread = "the plug-in could not create its settings";
    } else {
      {
        HeldProfileWrites held;
        held.Hold();
        values = ReadDialogValues([&] { return ppp.pipSetup(&pps, &ppp) == 0; }, &unread);
      }
      ppp.pipCleanup(&pps, &ppp);
    }
  }
  PrintPluginSettings(std::cout, values, unread, unreadable);
  if (!unreadable.empty()) return {1, unreadable};
  return {0, ""};
}

}  // namespace mirravane
