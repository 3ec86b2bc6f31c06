// plugin_set.h - every protocol plug-in the host has: found, loaded, introduced, one current.
//
// Plug-ins come from each --pip PATH, in order, then from every *.so of the plug-in folder,
// in name order. A module that cannot be loaded, lacks an entry point or refuses the host's
// interface version is kept with its reason and skipped, never fatal. One file reached by two
// names (a symlink) counts once; a second module of a name already loaded is skipped with the
// reason, so a --pip PATH overrides the folder's module of the same name.
//
// The current plug-in is the one asked for: the last --pip (a NAME picks by module or
// protocol name, case-insensitive; a PATH picks that file), else the choice kept in the user
// profile (plugin_choice.h), else ASCII, else the first one found.
#pragma once

#include <pip.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/plugin.h"

namespace mirravane {

struct PluginProblem {
  std::string file;    // the file (or folder) as it was named
  std::string reason;  // one line, without the file's name
};

class PluginSet {
 public:
  // Finds and loads the plug-ins of pip (its entries with a '/') and of folder, and calls each
  // one's pipIntro with socket. The plug-ins keep no pointer to the socket, so any valid one
  // serves; pipInit comes later, on the plug-in in use.
  void Load(const std::vector<std::string>& pip, const std::string& folder, PIP_SOCKET& socket);

  // Makes the plug-in asked for current (see above); false with a one-line message when the
  // one asked for is not there. stored is the profile's choice ("" for none); a stored name
  // that is not there is passed over, since the plug-in may have been removed since.
  bool Choose(const std::vector<std::string>& pip, const std::string& stored, std::string* error);

  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  const std::vector<PluginProblem>& problems() const { return problems_; }
  const std::string& folder() const { return folder_; }

  // The plug-in in use; null until Choose succeeded.
  Plugin* current() const {
    return current_ < plugins_.size() ? plugins_[current_].get() : nullptr;
  }
  std::size_t current_index() const { return current_; }
  // Makes plugins()[index] current (the terminal's list); false when there is no such one.
  // The caller ends the old one (pipCleanup) before and starts the new one (pipInit) after.
  bool Switch(std::size_t index);

  // The plug-in whose module or protocol name is name, in any case; null when none.
  Plugin* Find(std::string_view name) const;

 private:
  struct Source {
    std::string given;  // the --pip PATH as written, or the folder's file
    std::size_t index;  // into plugins_, or npos when it went to problems_
  };
  struct Seen {
    dev_t device;
    ino_t inode;
    std::size_t source;  // into sources_: where the file was first named
  };
  void Add(const std::string& path, PIP_SOCKET& socket);
  std::size_t IndexOf(const Plugin& plugin) const;

  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<PluginProblem> problems_;
  std::vector<Source> sources_;
  std::vector<Seen> seen_;  // the files tried, by identity
  std::string folder_;
  std::size_t current_ = static_cast<std::size_t>(-1);
};

}  // namespace mirravane
