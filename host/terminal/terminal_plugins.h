// terminal_plugins.h - the plug-ins as the terminal uses them: one current for send, options
// and the custom button, and every one's automatic-upload sequence watched.
//
// A plug-in is started (a PluginRun: pipInit) before its first use and ended (pipCleanup) when done
// with: the current one from the start until the user picks another or quits, another one whose
// sequence the remote sent for that upload only. One matcher per plug-in watches what arrives; of
// sequences the same bytes complete, the current plug-in's wins, then the first in the list.
#pragma once

#include <pip.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pipcall/auto_upload.h"
#include "pipcall/plugin_run.h"
#include "plugins/plugin.h"

namespace mirravane {

class PluginSet;

class TerminalPlugins {
 public:
  // set: every loaded plug-in, its current one in use; null: only the one plug-in.
  TerminalPlugins(PluginSet* set, Plugin& only, PIP_SOCKET& socket);
  ~TerminalPlugins();  // ends whatever still runs
  TerminalPlugins(const TerminalPlugins&) = delete;
  TerminalPlugins& operator=(const TerminalPlugins&) = delete;

  std::size_t size() const { return plugins_.size(); }
  Plugin& at(std::size_t index) const { return *plugins_[index]; }
  std::size_t current() const { return current_; }
  Plugin& Current() const { return *plugins_[current_]; }

  // pipInit unless the plug-in runs already; false when it refused (it stays ended).
  bool Start(std::size_t index);
  // pipCleanup when it runs.
  void End(std::size_t index);
  bool running(std::size_t index) const { return runs_[index].ok(); }
  // The plug-in's run, for its calls (not started: every call refuses).
  const PluginRun& run(std::size_t index) const { return runs_[index]; }
  const PluginRun& CurrentRun() const { return runs_[current_]; }
  // Ends every plug-in but the current one (after an upload another one ran).
  void EndOthers();
  void EndAll();

  // Makes index current: the old one ends, the new one starts. When the new one refuses to
  // start, the old one is started again and stays current; false with a message then.
  bool Switch(std::size_t index, std::string* error);

  // Received bytes: the plug-in whose sequence they completed, if any; whether that was its
  // automatic-download sequence (a receive) rather than its upload one, asked_download() says.
  // Off (--no-auto), nothing is watched.
  std::optional<std::size_t> Feed(std::span<const std::uint8_t> bytes);
  bool asked_download() const { return asked_download_; }
  void set_watching(bool on) { watching_ = on; }
  // Whether a sequence is watched now: on, and some plug-in has one.
  bool watching() const;
  // Forgets partial sequences (after a dialog closed, a sequence counts only when seen again).
  void ResetMatchers();

 private:
  PluginSet* set_;
  PIP_SOCKET& socket_;
  std::vector<Plugin*> plugins_;
  std::vector<PluginRun> runs_;  // one per plug-in, started or not
  // Per plug-in: its upload sequence, then its download sequence (2 * index, 2 * index + 1).
  std::vector<std::string> sequences_;
  std::vector<TriggerMatcher> matchers_;
  bool watching_ = true;
  bool asked_download_ = false;
  std::size_t current_ = 0;
};

}  // namespace mirravane
