// info.cpp - `mirravane info`: what the plug-in says about itself, read as the host reads it.
#include "plugins/info.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <os2ext.h>

namespace mirravane {
namespace {

std::string Hex(const char* bytes, std::size_t max) {
  std::string out;
  for (std::size_t i = 0; i < max && bytes[i] != '\0'; ++i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ",
                  static_cast<unsigned char>(bytes[i]));
    out += buf;
  }
  return out.empty() ? "(none)" : out;
}

// Why the read just made of the user profile failed, or "" when it read (or found no file).
std::string ProfileReadError() {
  OS2PROFILEREAD read{};
  Os2QueryProfileRead(&read);
  if (read.cReads == 0 || read.fLastOk) return "";
  return std::string("the user profile ") + read.szReason;
}

// The ASCII plug-in's settings as its pipInit would load them: its 12-byte entry in the user
// profile over the defaults (delay 20 ms, echo on). Read only; the host never writes them.
// "" when the profile could not be read, since then what is stored is not known.
std::string SettingsText() {
  unsigned char block[12] = {20, 0, 0, 0, 1, 0, 0, 0};
  ULONG cb = sizeof block;
  BOOL found =
      PrfQueryProfileData(HINI_USERPROFILE, "Mirravane PIPs", "Ascii by T.Wendlow", block, &cb);
  if (!found && !ProfileReadError().empty()) return "";
  std::int32_t delay;
  std::uint32_t echo;
  std::memcpy(&delay, block, 4);
  std::memcpy(&echo, block + 4, 4);
  std::string text = "delay " + std::to_string(delay) + " ms, echo " + (echo ? "on" : "off");
  return text + (found ? " (from the user profile)" : " (defaults; nothing stored yet)");
}

}  // namespace

std::string PrintPluginInfo(std::ostream& out, Plugin& plugin) {
  const PIP_PLUG& p = plugin.plug();
  char number[32];
  out << "plug-in        " << plugin.file() << "\n";
  const OS2MODULETABLE* table = Os2QueryModuleTable(plugin.module());
  if (table != nullptr) {
    out << "module         " << table->name << "\n";
    out << "module text    " << table->description << "\n";
    out << "exports       ";
    for (ULONG i = 0; i < table->cExports; ++i)
      out << " " << table->exports[i].name << "@" << table->exports[i].ordinal;
    out << "\n";
  }
  out << "name           " << FieldText(p.PlugName, sizeof p.PlugName) << "\n";
  out << "description    " << FieldText(p.PlugDescription, sizeof p.PlugDescription) << "\n";
  out << "custom button  " << FieldText(p.PlugCustomButton, sizeof p.PlugCustomButton) << "\n";
  out << "auto upload    " << Hex(p.PlugAutoUpload, sizeof p.PlugAutoUpload) << "\n";
  out << "auto download  " << Hex(p.PlugAutoDownload, sizeof p.PlugAutoDownload) << "\n";
  std::snprintf(number, sizeof number, "%d", static_cast<int>(p.PlugType));
  out << "type           " << number << "\n";
  std::snprintf(number, sizeof number, "0x%04X", static_cast<unsigned>(p.PlugBits));
  out << "flags          " << number << "\n";
  std::snprintf(number, sizeof number, "0x%02X", static_cast<unsigned>(p.PlugPipVersion));
  out << "version        " << number << "\n";
  if (table != nullptr && std::strcmp(table->name, "PIPASCII") == 0) {
    const std::string settings = SettingsText();
    out << "settings       " << (settings.empty() ? "not known" : settings) << "\n";
  } else {
    // Every plug-in keeps its settings in the user profile: one that cannot be read is said
    // whichever plug-in is shown.
    ULONG cb = 0;
    PrfQueryProfileSize(HINI_USERPROFILE, nullptr, nullptr, &cb);
  }
  return ProfileReadError();
}

}  // namespace mirravane
