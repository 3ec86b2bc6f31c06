// plugin.h - a loaded protocol plug-in: its module, its PIP_PLUG and its entry points.
//
// The host loads a plug-in through the platform's module calls, never from the current
// directory by accident: an explicit path is made absolute first, a bare name is searched only
// in the host's own plug-in folder. The entry points are resolved by the interface's ordinals
// and checked against their names, so a module whose ordinals are wrong is refused rather than
// called through the wrong function.
#pragma once

#include <pip.h>

#include <string>

namespace mirravane {

class Plugin {
 public:
  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin();

  // Loads the plug-in at `path` (empty: "pipascii" from the host's plug-in folder) and fills
  // the record's module handle and entry points. On failure returns false with a one-line
  // message in *error.
  bool Load(const std::string& path, std::string* error);

  PIP_PLUG& plug() { return plug_; }
  HMODULE module() const { return module_; }
  const std::string& file() const { return file_; }

 private:
  HMODULE module_ = 0;
  std::string file_;
  PIP_PLUG plug_{};
};

// A text field of the plug-in's record, which need not end in a terminator.
inline std::string FieldText(const char* field, std::size_t size) {
  std::size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return std::string(field, n);
}

// The folder the host looks in for plug-ins: $MIRRAVANE_PLUGIN_DIR when set, else
// lib/mirravane/plugins beside the program's bin/ (the same in the build tree).
std::string PluginFolder();

}  // namespace mirravane
