// terminal_plugins.cpp - starting and ending the plug-ins, the switch, and the matchers.
//
// The list is the plug-in set's, in its order; the set's own current plug-in follows a switch,
// so what the rest of the program reads there is what the terminal uses.
#include "terminal/terminal_plugins.h"

#include "plugins/plugin_set.h"

namespace mirravane {

TerminalPlugins::TerminalPlugins(PluginSet* set, Plugin& only, PIP_SOCKET& socket)
    : set_(set), socket_(socket) {
  // Without a set, or with one that has no current plug-in, the list is the one plug-in, and set_
  // is null so that Switch leaves the set alone.
  if (set != nullptr && set->current() != nullptr) {
    for (const auto& p : set->plugins()) plugins_.push_back(p.get());
    current_ = set->current_index();
  } else {
    set_ = nullptr;
    plugins_.push_back(&only);
  }
  for (Plugin* p : plugins_) runs_.emplace_back(*p, socket, PluginRun::NotStarted{});
  // Two entries per plug-in, empty ones too: Feed finds the plug-in as i / 2 and the direction as
  // i % 2.
  for (Plugin* p : plugins_) {
    PIP_PLUG& ppp = p->plug();
    sequences_.push_back(FieldText(ppp.PlugAutoUpload, sizeof ppp.PlugAutoUpload));
    sequences_.push_back(FieldText(ppp.PlugAutoDownload, sizeof ppp.PlugAutoDownload));
  }
  ResetMatchers();
}

TerminalPlugins::~TerminalPlugins() { EndAll(); }

bool TerminalPlugins::Start(std::size_t index) {
  if (runs_[index].ok()) return true;
  runs_[index] = PluginRun(*plugins_[index], socket_);
  return runs_[index].ok();
}

void TerminalPlugins::End(std::size_t index) { runs_[index].End(); }

void TerminalPlugins::EndOthers() {
  for (std::size_t i = 0; i < plugins_.size(); ++i)
    if (i != current_) End(i);
}

void TerminalPlugins::EndAll() {
  for (std::size_t i = 0; i < plugins_.size(); ++i) End(i);
}

// The old plug-in ends before the new one starts, so Switch never has both running. current_ and
// the set's own choice change only after the start succeeded.
bool TerminalPlugins::Switch(std::size_t index, std::string* error) {
  if (index >= plugins_.size()) {
    *error = "no such plug-in";
    return false;
  }
  if (index == current_) return Start(index);
  std::size_t old = current_;
  End(old);
  if (!Start(index)) {
    *error = CouldNotStart(*plugins_[index], true);
    Start(old);
    return false;
  }
  current_ = index;
  if (set_ != nullptr) set_->Switch(index);
  return true;
}

// Every matcher with a sequence gets all the bytes, even after a match, so that none misses part
// of its own. The first match stands unless a later one is the current plug-in's: with plug-in 2
// current, matches at 0 and 5 give plug-in 2 and a download.
std::optional<std::size_t> TerminalPlugins::Feed(std::span<const std::uint8_t> bytes) {
  if (!watching_) return std::nullopt;
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < matchers_.size(); ++i) {
    if (matchers_[i].empty() || matchers_[i].Feed(bytes) == 0) continue;
    if (!found || i / 2 == current_) {
      found = i / 2;
      asked_download_ = i % 2 == 1;
    }
  }
  return found;
}

bool TerminalPlugins::watching() const {
  if (!watching_) return false;
  for (const std::string& s : sequences_)
    if (!s.empty()) return true;
  return false;
}

// An empty sequence gets its matcher too, which keeps the numbering in step with sequences_.
void TerminalPlugins::ResetMatchers() {
  matchers_.clear();
  for (const std::string& s : sequences_) matchers_.emplace_back(s);
}

}  // namespace mirravane
