// names.cpp - splitting and joining platform names; qualifying them through DOSCALLS.
//
// Everything works on the text the person typed or the platform gave; only Qualify touches
// the system, and it hands back DOSCALLS' own codes so a name that is too long is reported
// as such instead of being cut.
#include "names.h"

#include <array>

namespace os2::pmctls {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  char d = name[0];
  return (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z');
}

}  // namespace

SplitName SplitLast(std::string_view name) {
  std::size_t cut = name.find_last_of("\\/");
  if (cut != std::string_view::npos)
    return {std::string(name.substr(0, cut + 1)), std::string(name.substr(cut + 1))};
  if (HasDrive(name)) return {std::string(name.substr(0, 2)), std::string(name.substr(2))};
  return {std::string(), std::string(name)};
}

bool IsAbsolute(std::string_view name) {
  return (!name.empty() && IsSeparator(name[0])) || HasDrive(name);
}

std::string JoinName(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsSeparator(out.back())) out.push_back('\\');
  out.append(name);
  return out;
}

bool IsDriveRoot(std::string_view full) {
  return full.size() == 3 && HasDrive(full) && IsSeparator(full[2]);
}

std::string_view LastComponent(std::string_view full) {
  std::size_t cut = full.find_last_of("\\/");
  return cut == std::string_view::npos ? full : full.substr(cut + 1);
}

APIRET Qualify(std::string_view name, std::string* full) {
  if (name.size() > kMaxFullName) return ERROR_FILENAME_EXCED_RANGE;
  std::string given(name);  // NUL-terminated for the call
  std::array<char, CCHMAXPATH> buffer{};
  APIRET rc = DosQueryPathInfo(given.c_str(), FIL_QUERYFULLNAME, buffer.data(), CCHMAXPATH);
  if (rc != NO_ERROR) return rc;
  buffer.back() = '\0';
  *full = buffer.data();
  return NO_ERROR;
}

const char* Describe(APIRET rc) {
  switch (rc) {
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return "Name too long (259 characters at most)";
    case ERROR_FILE_NOT_FOUND:
      return "Not found";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return "Folder or drive not found";
    case ERROR_ACCESS_DENIED:
      return "Access denied";
    case ERROR_INVALID_NAME:
      return "Not a valid name";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "Out of memory";
    default:
      return "Cannot be used";
  }
}

}  // namespace os2::pmctls
