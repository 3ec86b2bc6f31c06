// plugin.h - a loaded protocol plug-in: its module, its PIP_PLUG and its entry points.
//
// The host loads a plug-in through the platform's module calls, never from the current
// directory by accident: a path is made absolute first. The entry points are resolved by the
// interface's ordinals and checked against their names, so a module whose ordinals are wrong
// is refused rather than called through the wrong function.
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

  // Loads the plug-in module at path and fills the record's module handle and entry points.
  // On failure returns false with the reason in *error ("no entry point pipCustom ...").
  bool Load(const std::string& path, std::string* error);

  PIP_PLUG& plug() { return plug_; }
  const PIP_PLUG& plug() const { return plug_; }
  HMODULE module() const { return module_; }
  const std::string& file() const { return file_; }  // the module's file, symlinks resolved
  // The module's name and description from its module table ("PIPASCII").
  const std::string& module_name() const { return module_name_; }
  const std::string& module_description() const { return module_description_; }
  // What pipIntro wrote: the protocol's name ("ASCII") and description.
  std::string protocol_name() const;
  std::string description() const;

 private:
  HMODULE module_ = 0;
  std::string file_;
  std::string module_name_;
  std::string module_description_;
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
