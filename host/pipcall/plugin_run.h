// plugin_run.h - one plug-in started for a while: pipInit when it begins, pipCleanup when it ends,
// and the typed calls in between.
//
// The plug-in's settings live from its pipInit to its pipCleanup; a PluginRun is that time,
// so no way out of a command or the terminal leaves a plug-in started, or ends one twice, or
// calls pipSetup or pipSend on one that refused to start. It is moved, never copied.
#pragma once

#include <pip.h>

#include <string>

#include "plugins/plugin.h"

namespace mirravane {

class PluginRun {
 public:
  // pipInit; ok() says whether the plug-in made its settings.
  PluginRun(Plugin& plugin, PIP_SOCKET& socket);
  // A run not begun: no pipInit; every call refuses until it is replaced by a started one.
  struct NotStarted {};
  PluginRun(Plugin& plugin, PIP_SOCKET& socket, NotStarted) : plugin_(&plugin), socket_(&socket) {}
  ~PluginRun() { End(); }
  PluginRun(PluginRun&& other) noexcept;
  PluginRun& operator=(PluginRun&& other) noexcept;
  PluginRun(const PluginRun&) = delete;
  PluginRun& operator=(const PluginRun&) = delete;

  bool ok() const { return live_; }
  // pipCleanup now, once; nothing after it.
  void End();

  Plugin& plugin() const { return *plugin_; }
  PIP_SOCKET& socket() const { return *socket_; }
  PIP_PLUG& plug() const { return plugin_->plug(); }

  // The entry points, each only while ok(); what a refused call (not started) returns is 1.
  LONG Setup() const;
  LONG Custom() const;
  LONG Send(const char* platform_name, char** multipath = nullptr) const;
  LONG Receive(const char* platform_name) const;

 private:
  Plugin* plugin_;
  PIP_SOCKET* socket_;
  bool live_ = false;
};

// The one message for a plug-in whose pipInit refused.
inline std::string CouldNotStart(const Plugin& plugin, bool name_it) {
  return name_it ? "the " + plugin.protocol_name() + " plug-in could not create its settings"
                 : std::string("the plug-in could not create its settings");
}

}  // namespace mirravane
