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
//
// Modules are loaded in that order only as far as a question needs: choosing by name stops
// at the first module that answers to it (a batch command loads just its own plug-in), and
// the listing (plugins(), problems()) loads the rest. The outcome is the same as loading all
// of them at once, since each module is tried in the same order and judged only against the
// ones before it.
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
  // Finds the plug-ins of pip (its entries with a '/') and of folder; each is loaded and its
  // pipIntro called with a copy of socket when a question first needs it. The plug-ins keep
  // no pointer to the socket, so any valid one serves; pipInit comes later, on the plug-in in
  // use.
  void Load(const std::vector<std::string>& pip, const std::string& folder, PIP_SOCKET& socket);

  // Makes the plug-in asked for current (see above); false with a one-line message when the
  // one asked for is not there. stored is the profile's choice ("" for none); a stored name
  // that is not there is passed over, since the plug-in may have been removed since.
  bool Choose(const std::vector<std::string>& pip, const std::string& stored, std::string* error);

  // Every plug-in and every refusal, in the order they were found (all modules loaded).
  const std::vector<std::unique_ptr<Plugin>>& plugins() const {
    LoadAll();
    return plugins_;
  }
  const std::vector<PluginProblem>& problems() const {
    LoadAll();
    return problems_;
  }
  const std::string& folder() const { return folder_; }

  // The plug-in in use; null until Choose succeeded.
  Plugin* current() const {
    return current_ < plugins_.size() ? plugins_[current_].get() : nullptr;
  }
  std::size_t current_index() const { return current_; }
  // Makes plugins()[index] current (the terminal's list); false when there is no such one.
  // Indexes of plugins() are those of the whole list, whatever is loaded yet.
  // The caller ends the old one (pipCleanup) before and starts the new one (pipInit) after.
  bool Switch(std::size_t index);

  // The plug-in whose module or protocol name is name, in any case; null when none.
  Plugin* Find(std::string_view name) const;

 private:
  struct Source {
    std::string given;  // the --pip PATH as written, or the folder's file
    std::size_t index;  // into plugins_, or npos when it went to problems_
  };
  struct Step {
    std::string file;     // a file to try, or what problem names
    std::string problem;  // "": try file; else a fault of the folder, recorded in its turn
  };
  struct Seen {
    dev_t device;
    ino_t inode;
    std::size_t source;  // into sources_: where the file was first named
  };
  void Add(const std::string& path) const;
  // Tries the next file not yet tried; false when none is left.
  bool LoadNext() const;
  void LoadAll() const;
  std::size_t IndexOf(const Plugin& plugin) const;

  // What has been loaded so far is a cache of what loading every file would give, so the
  // const questions may fill it.
  mutable std::vector<std::unique_ptr<Plugin>> plugins_;
  mutable std::vector<PluginProblem> problems_;
  mutable std::vector<Source> sources_;
  mutable std::vector<Seen> seen_;     // the files tried, by identity
  std::vector<Step> steps_;            // every file to try, in order
  mutable std::size_t next_step_ = 0;  // steps_[next_step_] is the first not taken
  PIP_SOCKET intro_socket_{};          // pipIntro's socket, copied from Load's
  std::string folder_;
  std::size_t current_ = static_cast<std::size_t>(-1);
};

}  // namespace mirravane
