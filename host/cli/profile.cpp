// profile.cpp - applying the configuration file's sections through the settings table.
//
// Each section is tried on a scratch copy of the options, which checks its keys and values;
// a section that names a line which is no serial device may not also set speed, framing,
// flow or the modem lines. Only when every section passes are the two in use applied.
#include "cli/profile.h"

#include <vector>

#include "cli/settings.h"
#include "text/message_lines.h"

namespace mirravane {
namespace {

std::string Where(const ConfigFile& config, int line) {
  return ShownConfigPath(config.path) + ":" + std::to_string(line) + ": ";
}

std::string UnknownKey(std::string_view key) {
  std::vector<std::string_view> keys;
  for (const Setting& s : AllSettings())
    if (!s.key.empty()) keys.push_back(s.key);
  std::string_view near = ClosestName(key, keys);
  if (!near.empty())
    return "unknown key '" + ShownText(key) + "' (did you mean " + std::string(near) + "?)";
  return "unknown key '" + ShownText(key) + "' (see CONFIGURATION in mirravane(1))";
}

bool ApplySection(const ConfigFile& config, const ConfigSection& section, Options* options,
                  std::string* error) {
  const ConfigEntry* device = nullptr;
  for (const ConfigEntry& entry : section.entries) {
    const Setting* setting = FindConfigKey(entry.key);
    if (setting == nullptr) {
      *error = Where(config, entry.line) + UnknownKey(entry.key);
      return false;
    }
    std::string value = setting->path_value ? ExpandHome(entry.value) : entry.value;
    std::string why;
    if (!ApplySetting(*setting, value, options, &why)) {
      *error = Where(config, entry.line) + why;
      return false;
    }
    if (setting->key == "device") device = &entry;
  }
  if (device == nullptr || IsSerialDevice(device->value)) return true;
  for (const ConfigEntry& entry : section.entries) {
    const Setting* setting = FindConfigKey(entry.key);
    if (setting->scope != SettingScope::kAny) {
      *error = Where(config, entry.line) + ShownText(entry.key) +
               " is for a serial device, and the device '" + ShownText(device->value) + "' of [" +
               section.name + "] is none";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ApplyConfig(const ConfigFile& config, std::string_view profile, Options* options,
                 std::string* error) {
  for (const ConfigSection& section : config.sections) {
    Options scratch;
    if (!ApplySection(config, section, &scratch, error)) return false;
  }
  Options out = *options;
  if (const ConfigSection* base = config.Find("default"); base != nullptr)
    ApplySection(config, *base, &out, error);
  if (!profile.empty()) {
    const ConfigSection* chosen = config.Find(profile);
    if (chosen == nullptr) {
      *error = ShownConfigPath(config.path) + ": no profile [" + std::string(profile) + "]";
      return false;
    }
    ApplySection(config, *chosen, &out, error);
  }
  *options = std::move(out);
  return true;
}

}  // namespace mirravane
