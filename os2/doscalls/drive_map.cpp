// drive_map.cpp - which Linux folder each drive letter stands for, and the working directory.
//
// The table is C: = "/" overlaid with OS2_DRIVES ("D:=/mnt/data;E:=/media/usb"), read again on
// every call so a changed setting takes effect at once and no state is kept between calls.
// A folder given there must be absolute: a relative one would move with the working directory,
// so such entries (and malformed ones) are ignored rather than guessed at. The home folder
// (HOME) is read the same way, for the "~" a person writes and reads; a relative HOME is none.
#include "path_map.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace os2::paths {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

DriveMap DriveMap::Parse(std::string_view wanted) {
  DriveMap map;
  map.roots_[kDriveC].assign(1, '/');  // (a literal here trips a false -Wrestrict in GCC 12)
  while (!wanted.empty()) {
    std::size_t end = wanted.find(';');
    std::string_view entry = Trim(wanted.substr(0, end));
    wanted = end == std::string_view::npos ? std::string_view{} : wanted.substr(end + 1);

    if (entry.size() < 3 || entry[1] != ':' || entry[2] != '=') continue;
    int drive = DriveIndex(entry[0]);
    if (drive < 0) continue;
    std::string_view folder = Trim(entry.substr(3));
    if (folder.empty()) {
      map.roots_[drive].clear();
      continue;
    }
    if (folder.front() != '/') continue;
    std::vector<std::string> components;
    ApplyLinuxName(components, folder);
    map.roots_[drive] = LinuxJoin(components);
  }
  return map;
}

DriveMap DriveMap::FromEnvironment() {
  const char* wanted = std::getenv(OS2_DRIVES_VARIABLE);
  return Parse(wanted != nullptr ? wanted : "");
}

ULONG DriveMap::Bitmask() const {
  ULONG mask = 0;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    if (Mapped(drive)) mask |= 1u << drive;
  }
  return mask;
}

Context Context::FromProcess() {
  Context context{DriveMap::FromEnvironment(), {}, {}};
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (!error) context.cwd = cwd.string();
  const char* home = std::getenv(OS2_HOME_VARIABLE);
  if (home != nullptr && home[0] == '/') {
    std::vector<std::string> components;
    ApplyLinuxName(components, home);
    context.home = LinuxJoin(components);
  }
  return context;
}

}  // namespace os2::paths
