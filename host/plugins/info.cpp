// info.cpp - `mirravane info`: what the plug-in says about itself, read as the host reads it.
//
// Every line fits 80 columns: the exports go on as many lines as they need, each value is
// escaped and cut to its room, and the profile's path is shortened in the middle. The settings
// are what the plug-in's own options dialog shows (read by the caller, commands.cpp), so every
// plug-in's settings appear in the labels and words `setup --set` takes, whatever it stores.
#include "plugins/info.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include <os2ext.h>
#include <prf_host.h>

#include "text/message_lines.h"
#include "text/printable.h"
#include "text/status_line.h"
#include "text/word_wrap.h"

namespace mirravane {
namespace {

constexpr std::size_t kWidth = 80;
constexpr std::string_view kIndent = "               ";  // under the values, 15 columns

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

// "name           value", the value escaped and cut to the line.
void Field(std::ostream& out, std::string_view name, std::string_view value) {
  std::string head(name);
  head.resize(kIndent.size(), ' ');
  out << head << ShownText(value, kWidth - kIndent.size()) << "\n";
}

// Words after the name, as many to a line as fit, the later lines under the first's values.
void Words(std::ostream& out, std::string_view name, const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& w : words)
    joined += (joined.empty() ? "" : " ") + ShownText(w, kWidth - kIndent.size());
  std::string head(name);
  head.resize(kIndent.size(), ' ');
  for (const std::string& line : WrapWords(joined, static_cast<int>(kWidth - kIndent.size()))) {
    out << head << line << "\n";
    head = kIndent;
  }
}

}  // namespace

std::string UserProfileError() {
  ULONG size = 0;
  PrfQueryProfileSize(HINI_USERPROFILE, nullptr, nullptr, &size);
  OS2PROFILEREAD read{};
  Os2QueryProfileRead(&read);
  if (read.cReads == 0 || read.fLastOk) return "";
  return std::string("the user profile ") + read.szReason;
}

void PrintPluginInfo(std::ostream& out, Plugin& plugin) {
  const PIP_PLUG& p = plugin.plug();
  char number[32];
  Field(out, "plug-in",
        ShortenMiddle(Printable(plugin.file()), static_cast<int>(kWidth - kIndent.size()), true));
  const OS2MODULETABLE* table = Os2QueryModuleTable(plugin.module());
  if (table != nullptr) {
    Field(out, "module", table->name);
    Field(out, "module text", table->description);
    std::vector<std::string> exports;
    for (ULONG i = 0; i < table->cExports; ++i)
      exports.push_back(std::string(table->exports[i].name) + "@" +
                        std::to_string(table->exports[i].ordinal));
    Words(out, "exports", exports);
  }
  Field(out, "name", FieldText(p.PlugName, sizeof p.PlugName));
  Field(out, "description", FieldText(p.PlugDescription, sizeof p.PlugDescription));
  Field(out, "custom button", FieldText(p.PlugCustomButton, sizeof p.PlugCustomButton));
  Field(out, "auto upload", Hex(p.PlugAutoUpload, sizeof p.PlugAutoUpload));
  Field(out, "auto download", Hex(p.PlugAutoDownload, sizeof p.PlugAutoDownload));
  std::snprintf(number, sizeof number, "%d", static_cast<int>(p.PlugType));
  Field(out, "type", number);
  std::snprintf(number, sizeof number, "0x%04X", static_cast<unsigned>(p.PlugBits));
  Field(out, "flags", number);
  std::snprintf(number, sizeof number, "0x%02X", static_cast<unsigned>(p.PlugPipVersion));
  Field(out, "version", number);
}

void PrintPluginSettings(std::ostream& out, const std::optional<std::vector<DialogValue>>& values,
                         const std::string& unread, const std::string& unreadable) {
  char raw[4096];
  struct stat st {};
  if (!Os2QueryProfilePath(raw, sizeof raw)) {
    Field(out, "user profile", "none: no home folder is known (set HOME or USER_INI)");
  } else {
    const bool made = stat(raw, &st) == 0;
    const std::string tail = made ? "" : " (not made yet)";
    const std::size_t room = kWidth - kIndent.size() - tail.size();
    Field(out, "user profile", ShortenMiddle(Printable(raw), static_cast<int>(room), true) + tail);
  }
  if (!unreadable.empty()) {
    // What the file holds is not known, so neither is what the plug-in would use.
    Field(out, "settings", "not known: the user profile cannot be read");
    return;
  }
  if (!values || values->empty()) {
    Field(out, "settings",
          "not shown: " + (values ? "its options dialog has no labelled fields" : unread));
    return;
  }
  std::string_view name = "settings";
  for (const DialogValue& v : *values) {
    std::string head(name);
    head.resize(kIndent.size(), ' ');
    const std::string line = head + ShownText(v.label, 40) + " = ";
    const std::size_t used = MessageColumns(line);
    out << line << ShownText(v.value, used < kWidth ? kWidth - used : 1) << "\n";
    name = "";
  }
}

}  // namespace mirravane
