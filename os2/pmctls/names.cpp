// names.cpp - splitting and joining platform names; qualifying them through DOSCALLS.
//
// Everything works on the text the person typed or the platform gave; only the calls into
// DOSCALLS touch the system, and they hand back DOSCALLS' own codes so a name that is too long
// is reported as such instead of being cut.
#include "names.h"

#include <os2ext.h>

#include <array>
#include <climits>
#include <vector>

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

std::string JoinName(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsSeparator(out.back())) out.push_back('\\');
  out.append(name);
  return out;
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

namespace {

// A DOSCALLS answer of at most cb - 1 characters.
template <typename Call>
APIRET Answer(ULONG cb, std::string* out, Call call) {
  std::vector<char> buffer(cb, '\0');
  if (APIRET rc = call(buffer.data(), cb); rc != NO_ERROR) return rc;
  buffer.back() = '\0';
  *out = buffer.data();
  return NO_ERROR;
}

}  // namespace

APIRET LinuxName(std::string_view full, std::string* linux_name) {
  const std::string given(full);
  return Answer(PATH_MAX, linux_name,
                [&](char* b, ULONG cb) { return Os2PathToLinux(given.c_str(), b, cb); });
}

APIRET UserName(std::string_view full, std::string* shown) {
  const std::string given(full);
  return Answer(PATH_MAX, shown,
                [&](char* b, ULONG cb) { return Os2PathToUser(given.c_str(), b, cb); });
}

APIRET FromTyped(std::string_view typed, std::string_view base, std::string* full) {
  const std::string given(typed), folder(base);
  return Answer(CCHMAXPATH, full, [&](char* b, ULONG cb) {
    return Os2PathFromUser(given.c_str(), folder.c_str(), b, cb);
  });
}

bool ParentFolder(std::string_view full, std::string* parent) {
  std::string above, here, linux_above;
  if (FromTyped("..", full, &above) != NO_ERROR) return false;
  // Two platform names may stand for one Linux folder; the Linux names tell "/" from below it.
  if (LinuxName(full, &here) != NO_ERROR || LinuxName(above, &linux_above) != NO_ERROR ||
      here == linux_above)
    return false;
  *parent = std::move(above);
  return true;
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
      return "Folder not found";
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

const char* DescribeTyped(APIRET rc) {
  switch (rc) {
    case ERROR_INVALID_NAME:
      return "Names with a backslash cannot be used";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return "Outside the folders in OS2_DRIVES";
    case ERROR_ENVVAR_NOT_FOUND:
      return "~ needs HOME set to a folder";
    default:
      return Describe(rc);
  }
}

}  // namespace os2::pmctls
