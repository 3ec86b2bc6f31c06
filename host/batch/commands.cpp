// commands.cpp - setup, custom and info as batch commands (send has a file of its own).
//
// Each runs its plug-in call inside a PluginRun, so the settings pipInit made are freed on
// every way out.
//
// The host never writes into the plug-in's settings block: the settings are the plug-in's own,
// loaded by its pipInit from the profile and changed only through its options dialog. Whether
// the dialog's settings were stored the host learns from the platform layer's write record.
// `setup --set` is the same dialog answered by the headless driver (ui/presentation.h), so the
// plug-in checks and stores what it is given exactly as when a person types it.
#include "app/run_command.h"

#include <iostream>

#include "pipcall/plugin_run.h"
#include "pipcall/setup_call.h"
#include "plugins/held_profile_writes.h"
#include "plugins/info.h"
#include "ui/presentation.h"

namespace mirravane {

CommandResult RunSetup(HostContext& host) {
  if (host.presentation != nullptr) host.presentation->SetPluginName(host.plugin.module_name());
  PluginRun run(host.plugin, host.session.socket());
  if (!run.ok()) return {1, CouldNotStart(host.plugin, false)};
  SetupResult setup = CallSetup(run);
  if (setup.rc != 0) return {1, "the plug-in's options dialog did not run"};
  if (host.presentation != nullptr)
    if (std::string unmade = host.presentation->UnmadeSettings(); !unmade.empty())
      return {1, unmade};
  if (!setup.not_stored.empty()) return {1, setup.not_stored};
  // The dialog's OK stores the settings; a dialog that stored nothing was cancelled.
  if (!setup.wrote) return {1, "setup cancelled; nothing stored"};
  return {0, ""};
}

// The custom command runs with the plug-in's settings made, as the terminal's button does.
CommandResult RunCustom(HostContext& host) {
  PluginRun run(host.plugin, host.session.socket());
  if (!run.ok()) return {1, CouldNotStart(host.plugin, false)};
  if (run.Custom() != 0) return {1, "the plug-in's custom button failed"};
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
    PluginRun run(host.plugin, host.session.socket());
    if (!run.ok()) {
      unread = CouldNotStart(host.plugin, false);
    } else {
      HeldProfileWrites held;
      held.Hold();
      values = ReadDialogValues([&] { return run.Setup() == 0; }, &unread);
    }
  }
  PrintPluginSettings(std::cout, values, unread, unreadable);
  if (!unreadable.empty()) return {1, unreadable};
  return {0, ""};
}

}  // namespace mirravane
