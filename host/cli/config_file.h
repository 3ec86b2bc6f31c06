// config_file.h - the host's readable configuration file: a default section and named profiles.
//
//     # comments fill whole lines
//     [default]
//     escape = C-t
//     [pico]
//     device = /dev/serial/by-id/usb-Raspberry_Pi_Pico-if00
//     speed = 115200
//
// This file reads the text into sections of key = value entries, each with its line, and
// checks the syntax only; what a key means is the settings table's (cli/settings.h). A file
// that does not exist is an empty configuration, never an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirravane {

struct ConfigEntry {
  std::string key;  // lower case, '_' written as '-'
  std::string value;
  int line = 0;
};

struct ConfigSection {
  std::string name;
  int line = 0;
  std::vector<ConfigEntry> entries;
};

struct ConfigFile {
  std::string path;     // as read, for messages ("" when no file is in use)
  bool exists = false;  // false: the file is missing (or none is in use)
  std::vector<ConfigSection> sections;

  const ConfigSection* Find(std::string_view name) const;
  std::vector<std::string_view> ProfileNames() const;  // every section but [default]
};

// The file in use: $MIRRAVANE_CONFIG when set ("" when set empty: none), else
// ${XDG_CONFIG_HOME:-~/.config}/mirravane/config.
std::string ConfigFilePath();

// Reads path (a missing file gives an empty configuration). On a syntax error, or a file
// that cannot be read, returns false with "PATH:LINE: what is wrong" or "PATH: reason".
bool ReadConfigFile(const std::string& path, ConfigFile* config, std::string* error);

// The same from text already read, for the file reader and the tests.
bool ParseConfigText(std::string_view text, const std::string& path, ConfigFile* config,
                     std::string* error);

// The file's path as an error shows it: cut in the middle at its '/' when longer than 40
// columns, so "PATH:LINE: what is wrong" keeps room for what is wrong.
std::string ShownConfigPath(std::string_view path);

// A value from the file with a leading "~/" (or a lone "~") made the home folder.
std::string ExpandHome(std::string_view value);

// Whether a word can name a profile: letters, digits, '-', '_' and '.', starting with a
// letter or digit.
bool IsProfileName(std::string_view word);

}  // namespace mirravane
