// config_file.cpp - reading the configuration file into sections, line by line.
//
// One pass over the lines: blank lines and lines starting with '#' or ';' are skipped, "[name]"
// opens a section, "key = value" adds to the open one. A value runs to the end of its line
// (a '#' inside it is kept, so exec: commands survive); surrounding double quotes are removed,
// and a value that opens a quote must close it. A key may appear once in each section.
// The first fault ends the read with its line number, and the caller uses nothing of the file.
#include "cli/config_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/settings.h"
#include "text/message_lines.h"
#include "text/status_line.h"

namespace mirravane {
namespace {

constexpr std::size_t kMaxConfigBytes = 1 << 20;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Returns a view into the same text. Dropping a trailing '\r' lets files with CR LF line ends
// parse like any other.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// "Log_Timestamps" becomes "log-timestamps", so case and '_' versus '-' do not matter. The cast is
// needed because tolower is undefined for negative char values.
std::string NormalKey(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '_') c = '-';
  }
  return out;
}

bool Fail(std::string* error, const std::string& path, int line, const std::string& message) {
  *error = ShownConfigPath(path) + ":" + std::to_string(line) + ": " + message;
  return false;
}

// A relative or unset HOME falls through to the user's password entry; "" means that neither gave
// a folder, which callers must handle.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 for no fixed limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return "";
}

}  // namespace

std::string ShownConfigPath(std::string_view path) { return ShortenMiddle(path, 40, true); }

// The pointer refers into sections and is valid only until that vector changes. Names match
// exactly, case included.
const ConfigSection* ConfigFile::Find(std::string_view name) const {
  for (const ConfigSection& section : sections)
    if (section.name == name) return &section;
  return nullptr;
}

// The views borrow from the sections' names, so the ConfigFile must outlive them.
std::vector<std::string_view> ConfigFile::ProfileNames() const {
  std::vector<std::string_view> names;
  for (const ConfigSection& section : sections)
    if (section.name != "default") names.push_back(section.name);
  return names;
}

// MIRRAVANE_CONFIG wins even when set to "", which ReadConfigFile takes as no file at all. A
// relative XDG_CONFIG_HOME is ignored.
std::string ConfigFilePath() {
  if (const char* chosen = std::getenv("MIRRAVANE_CONFIG"); chosen != nullptr) return chosen;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/mirravane/config";
  std::string home = HomeFolder();
  return home.empty() ? "" : home + "/.config/mirravane/config";
}

// "~/a.log" keeps its slash and gets the home folder in front. "~other/a.log" is returned
// unchanged, as is every value when no home is known.
std::string ExpandHome(std::string_view value) {
  if (value != "~" && !value.starts_with("~/")) return std::string(value);
  std::string home = HomeFolder();
  if (home.empty()) return std::string(value);
  return home + std::string(value.substr(1));
}

// The first character must be a letter or digit, so a name cannot begin with '-' and be split off
// as an option.
bool IsProfileName(std::string_view word) {
  if (word.empty() || !std::isalnum(static_cast<unsigned char>(word[0]))) return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
}

bool ParseConfigText(std::string_view text, const std::string& path, ConfigFile* config,
                     std::string* error) {
  ConfigFile out;
  out.path = path;
  out.exists = true;
  int number = 0;
  std::size_t at = 0;
  // Editors that write UTF-8 with a byte order mark put it before the first line.
  if (text.starts_with(kUtf8Bom)) at = kUtf8Bom.size();
  while (at < text.size()) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = Trim(text.substr(at, end - at));
    at = end + 1;
    ++number;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.find('\0') != std::string_view::npos)
      return Fail(error, path, number, "a NUL byte; this is not a text file");
    if (line[0] == '[') {
      if (line.back() != ']')
        return Fail(error, path, number, "a section starts with [ and ends with ], as [pico]");
      std::string name(Trim(line.substr(1, line.size() - 2)));
      if (!IsProfileName(name))
        return Fail(
            error, path, number,
            "bad section name '" + ShownText(name) + "' (use letters, digits, '-', '_' and '.')");
      if (IsCommand(name) || LooksLikeLine(name))
        return Fail(error, path, number,
                    "section name '" + ShownText(name) +
                        "' is taken by a command or a line; choose another");
      if (const ConfigSection* first = out.Find(name); first != nullptr)
        return Fail(
            error, path, number,
            "section [" + name + "] again (first at line " + std::to_string(first->line) + ")");
      out.sections.push_back({name, number, {}});
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return Fail(error, path, number,
                  "'" + ShownText(line) + "' is neither [section] nor key = value");
    std::string key = NormalKey(Trim(line.substr(0, eq)));
    std::string_view value = Trim(line.substr(eq + 1));
    if (!value.empty() && value.front() == '"') {
      if (value.size() < 2 || value.back() != '"')
        return Fail(error, path, number,
                    "the value of '" + ShownText(key) + "' opens a quote it does not close");
      value = value.substr(1, value.size() - 2);
    }
    if (key.empty()) return Fail(error, path, number, "a key is missing before '='");
    if (out.sections.empty())
      return Fail(error, path, number,
                  "'" + ShownText(key) + "' is outside a section (start with [default] or [NAME])");
    // A key given twice in one section: which one was meant is a guess, so neither is taken.
    ConfigSection& section = out.sections.back();
    for (const ConfigEntry& entry : section.entries)
      if (entry.key == key)
        return Fail(error, path, number,
                    "'" + ShownText(key) + "' again in [" + section.name + "] (first at line " +
                        std::to_string(entry.line) + ")");
    section.entries.push_back({key, std::string(value), number});
  }
  *config = std::move(out);
  return true;
}

bool ReadConfigFile(const std::string& path, ConfigFile* config, std::string* error) {
  *config = ConfigFile{};
  config->path = path;
  if (path.empty()) return true;
  // Non-blocking, so a FIFO (or a device) named as the file is refused below instead of
  // waiting for a writer; a regular file reads the same either way.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    *error = ShownConfigPath(path) + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  std::string text;
  std::string problem;
  if (fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else if (static_cast<std::size_t>(st.st_size) > kMaxConfigBytes) {
    problem = "larger than 1 MiB; not a configuration file";
  } else {
    char buffer[8192];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxConfigBytes) {
        problem = "larger than 1 MiB; not a configuration file";
        break;
      }
    }
  }
  close(fd);
  if (!problem.empty()) {
    *error = ShownConfigPath(path) + ": " + problem;
    return false;
  }
  return ParseConfigText(text, path, config, error);
}

}  // namespace mirravane
