// path_map.cpp - resolving platform names and Linux names to one drive-and-components form.
//
// Both directions go through ResolvedName, so "." and "..", repeated separators and the length
// limit are handled once. Resolution is lexical, as the platform's own is: ".." at a drive's
// root stays there and never reaches the Linux folders above the drive. A Linux name holding a
// backslash has no platform spelling and is refused, never rewritten; a name longer than the
// platform allows is refused, never cut. What a person types on Linux becomes a Linux name
// first (the home folder for "~", the given folder for a relative name) and then goes the same
// way as any other Linux name.
#include "path_map.h"

#include <climits>
#include <cstring>

namespace os2::paths {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Does the normalised Linux name lie in (or at) the normalised folder?
bool Contains(std::string_view folder, std::string_view name) {
  // The root folder needs its own case: the boundary test below would look at name[1], which is
  // 'h' for "/home", and wrongly answer no.
  if (folder == "/") return true;
  if (!name.starts_with(folder)) return false;
  // A matching prefix must end at a component boundary: "/mnt/data" holds "/mnt/data/x" but not
  // "/mnt/database", where the next character is 'b'.
  return name.size() == folder.size() || name[folder.size()] == '/';
}

}  // namespace

void ApplyComponent(std::vector<std::string>& components, std::string_view part) {
  if (part.empty() || part == ".") return;
  if (part == "..") {
    // With nothing left to pop, ".." is dropped silently, which is what keeps a name from climbing
    // above its starting root.
    if (!components.empty()) components.pop_back();
    return;
  }
  components.emplace_back(part);
}

// Adds to whatever components already holds, so a caller seeds it with a base folder first and a
// leading ".." in name then climbs out of that base. A leading '/' does not reset the list; it
// only yields an empty part, which is dropped.
void ApplyLinuxName(std::vector<std::string>& components, std::string_view name) {
  while (!name.empty()) {
    std::size_t end = name.find('/');
    ApplyComponent(components, name.substr(0, end));
    // The last part has no '/' behind it. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (end == std::string_view::npos) break;
    name.remove_prefix(end + 1);
  }
}

std::string LinuxJoin(const std::vector<std::string>& components) {
  std::string out;
  for (const std::string& component : components) out += '/' + component;
  return out.empty() ? "/" : out;
}

std::string JoinedComponents(const ResolvedName& name) {
  std::string out;
  for (const std::string& component : name.components) {
    if (!out.empty()) out += '\\';
    out += component;
  }
  return out;
}

// Builds the drive-letter spelling and applies both length limits, to each component and to the
// whole. out is assigned only on success. A trailing separator is not carried over; a drive's root
// comes out as "C:\" because the backslash belongs to the prefix.
APIRET Os2Text(const ResolvedName& name, std::string& out) {
  for (const std::string& component : name.components) {
    if (component.size() > kMaxComponent) return ERROR_FILENAME_EXCED_RANGE;
  }
  std::string text{static_cast<char>('A' + name.drive), ':', '\\'};
  text += JoinedComponents(name);
  if (text.size() > kMaxName) return ERROR_FILENAME_EXCED_RANGE;
  out = std::move(text);
  return NO_ERROR;
}

APIRET LinuxText(const ResolvedName& name, const DriveMap& drives, std::string& out) {
  if (!drives.Mapped(name.drive)) return ERROR_PATH_NOT_FOUND;
  std::string text = drives.Root(name.drive);
  for (const std::string& component : name.components) {
    // The root "/" already ends in a separator while a root such as "/mnt/data" does not, so this
    // gives "/home" rather than "//home".
    if (text.back() != '/') text += '/';
    text += component;
  }
  // Kept because Linux treats "name/" as a demand for a folder: a lookup of a plain file spelled
  // this way fails.
  if (name.trailing_separator && !name.components.empty()) text += '/';
  // PATH_MAX counts the terminating null, so a text of exactly PATH_MAX characters is already too
  // long.
  if (text.size() >= PATH_MAX) return ERROR_FILENAME_EXCED_RANGE;
  out = std::move(text);
  return NO_ERROR;
}

APIRET CopyOut(std::string_view text, char* buffer, ULONG cb) {
  if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
  // Equality is an overflow too, since the null needs a byte: the three characters of "C:\" need
  // cb of at least 4. The buffer is untouched on failure.
  if (text.size() >= cb) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return NO_ERROR;
}

APIRET CurrentDirectory(const Context& context, ResolvedName& out) {
  if (context.cwd.empty()) return ERROR_PATH_NOT_FOUND;
  return FromLinux(context.cwd, context, out);
}

// Picks a drive and a starting folder, then applies the rest of the name part by part. With D:
// mapped and C: current at \home, "x" gives C:\home\x, "\x" gives C:\x, and "D:x" gives D:\x.
APIRET Resolve(std::string_view name, const Context& context, ResolvedName& out) {
  if (name.empty()) return ERROR_INVALID_NAME;
  if (name.size() > kMaxName) return ERROR_FILENAME_EXCED_RANGE;

  int drive = -1;
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    drive = DriveIndex(name[0]);
    if (drive < 0) return ERROR_INVALID_NAME;
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    return ERROR_PATH_NOT_FOUND;  // a network name; there are no network drives here
  }
  const bool absolute = !rest.empty() && IsSeparator(rest.front());

  ResolvedName result;
  ResolvedName current;
  APIRET current_rc = ERROR_PATH_NOT_FOUND;
  // A name with both drive and leading separator skips this lookup, so it resolves even when the
  // working directory cannot be expressed. With a drive but no separator, a failed lookup is
  // tolerated and the name counts from the drive's root.
  if (drive < 0 || !absolute) current_rc = CurrentDirectory(context, current);
  if (drive < 0) {
    if (current_rc != NO_ERROR) return current_rc;
    drive = current.drive;
  }
  if (!context.drives.Mapped(drive)) return ERROR_PATH_NOT_FOUND;
  result.drive = drive;
  // Only the current drive has a current directory other than its root.
  if (!absolute && current_rc == NO_ERROR && current.drive == drive) {
    result.components = std::move(current.components);
  }

  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    // Tested before the part is applied, so an overlong component is refused even if a later ".."
    // would have removed it.
    if (part.size() > kMaxComponent) return ERROR_FILENAME_EXCED_RANGE;
    ApplyComponent(result.components, part);
    rest.remove_prefix(end == rest.size() ? end : end + 1);
  }
  result.trailing_separator = IsSeparator(name.back()) && !result.components.empty();

  // The text itself is discarded; building it applies the length limits again, because the current
  // directory may have made a short relative name too long.
  std::string text;
  if (APIRET rc = Os2Text(result, text); rc != NO_ERROR) return rc;
  out = std::move(result);
  return NO_ERROR;
}

APIRET FromLinux(std::string_view linux_name, const Context& context, ResolvedName& out) {
  if (linux_name.empty()) return ERROR_INVALID_NAME;
  if (linux_name.find('\\') != std::string_view::npos) return ERROR_INVALID_NAME;

  std::vector<std::string> components;
  if (linux_name.front() != '/') {
    if (context.cwd.empty()) return ERROR_PATH_NOT_FOUND;
    // The working directory becomes part of the result here, so it is held to the same backslash
    // rule as the name.
    if (context.cwd.find('\\') != std::string::npos) return ERROR_INVALID_NAME;
    ApplyLinuxName(components, context.cwd);
  }
  ApplyLinuxName(components, linux_name);
  // Folders are compared only after normalising; otherwise "/mnt/data/../x" would be taken for a
  // name inside "/mnt/data".
  const std::string joined = LinuxJoin(components);

  // The longest folder wins; between equal folders the first letter does.
  int best = -1;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    if (!context.drives.Mapped(drive)) continue;
    const std::string& root = context.drives.Root(drive);
    if (!Contains(root, joined)) continue;
    if (best < 0 || root.size() > context.drives.Root(best).size()) best = drive;
  }
  // Reached when no mapped folder holds the name, which can happen once the setting has unmapped
  // C: or moved it away from "/".
  if (best < 0) return ERROR_PATH_NOT_FOUND;

  std::vector<std::string> root_components;
  ApplyLinuxName(root_components, context.drives.Root(best));
  ResolvedName result;
  result.drive = best;
  // The drive's own folder is cut off by component count: with D: at "/mnt/data", two of mnt,
  // data, a, b are skipped, leaving D:\a\b. Contains has ensured that at least that many exist.
  result.components.assign(components.begin() + static_cast<std::ptrdiff_t>(root_components.size()),
                           components.end());

  std::string text;
  if (APIRET rc = Os2Text(result, text); rc != NO_ERROR) return rc;
  out = std::move(result);
  return NO_ERROR;
}

// Only "~" alone or before a '/' means the home folder; "~x" is an ordinary relative name.
// FromUser and Os2PathFromUser both ask here, so they agree on when a base is needed.
bool IsRelativeUserName(std::string_view typed) {
  return !typed.starts_with('/') && typed != "~" && !typed.starts_with("~/");
}

APIRET FromUser(std::string_view typed, std::string_view base, const Context& context,
                ResolvedName& out) {
  if (typed.empty() || typed.find('\\') != std::string_view::npos) return ERROR_INVALID_NAME;
  if (typed.size() >= PATH_MAX) return ERROR_FILENAME_EXCED_RANGE;
  std::vector<std::string> components;
  if (IsRelativeUserName(typed)) {
    if (base.empty()) return ERROR_PATH_NOT_FOUND;
    ApplyLinuxName(components, base);
  } else if (typed.front() == '~') {
    if (context.home.empty()) return ERROR_ENVVAR_NOT_FOUND;
    ApplyLinuxName(components, context.home);
    // What remains is empty or starts with '/', so "~/docs" under "/home/u" becomes
    // "/home/u/docs".
    typed.remove_prefix(1);
  }
  ApplyLinuxName(components, typed);
  // The joined name is absolute, so FromLinux does not consult the working directory again.
  return FromLinux(LinuxJoin(components), context, out);
}

std::string UserText(std::string_view linux_name, std::string_view home) {
  // A home of "/" is left out because cutting one character from "/etc" would give "~etc", which
  // reads back as a relative name.
  if (home.empty() || home == "/" || !Contains(home, linux_name)) return std::string(linux_name);
  return "~" + std::string(linux_name.substr(home.size()));
}

}  // namespace os2::paths

using namespace os2::paths;

extern "C" {

APIRET Os2PathToLinux(PCSZ pszOs2, PSZ pszLinux, ULONG cbLinux) {
  if (pszOs2 == nullptr || pszLinux == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&] {
    const Context context = Context::FromProcess();
    ResolvedName name;
    if (APIRET rc = Resolve(pszOs2, context, name); rc != NO_ERROR) return rc;
    std::string text;
    if (APIRET rc = LinuxText(name, context.drives, text); rc != NO_ERROR) return rc;
    return CopyOut(text, pszLinux, cbLinux);
  });
}

APIRET Os2PathFromLinux(PCSZ pszLinux, PSZ pszOs2, ULONG cbOs2) {
  if (pszLinux == nullptr || pszOs2 == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&] {
    const Context context = Context::FromProcess();
    ResolvedName name;
    if (APIRET rc = FromLinux(pszLinux, context, name); rc != NO_ERROR) return rc;
    std::string text;
    if (APIRET rc = Os2Text(name, text); rc != NO_ERROR) return rc;
    return CopyOut(text, pszOs2, cbOs2);
  });
}

APIRET Os2PathToUser(PCSZ pszOs2, PSZ pszShown, ULONG cbShown) {
  if (pszOs2 == nullptr || pszShown == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&] {
    const Context context = Context::FromProcess();
    ResolvedName name;
    if (APIRET rc = Resolve(pszOs2, context, name); rc != NO_ERROR) return rc;
    name.trailing_separator = false;  // a folder is written without the separator behind it
    std::string text;
    if (APIRET rc = LinuxText(name, context.drives, text); rc != NO_ERROR) return rc;
    return CopyOut(UserText(text, context.home), pszShown, cbShown);
  });
}

// pszBase is a platform name although pszTyped is a Linux one; null or empty means the working
// directory. It is looked at only for a relative name, so an unusable base does not fail "/x" or
// "~/x".
APIRET Os2PathFromUser(PCSZ pszTyped, PCSZ pszBase, PSZ pszOs2, ULONG cbOs2) {
  if (pszTyped == nullptr || pszOs2 == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&] {
    const Context context = Context::FromProcess();
    std::string base;
    if (IsRelativeUserName(pszTyped)) {
      if (pszBase == nullptr || *pszBase == '\0') {
        if (context.cwd.empty()) return APIRET{ERROR_PATH_NOT_FOUND};
        base = context.cwd;
      } else {
        ResolvedName folder;
        if (APIRET rc = Resolve(pszBase, context, folder); rc != NO_ERROR) return rc;
        // The base is turned into a Linux name before joining, so ".." can leave its drive: base
        // "D:\a" with D: at "/mnt/data" and typed "../../x" gives "/mnt/x", which is C:\mnt\x when
        // C: is "/".
        if (APIRET rc = LinuxText(folder, context.drives, base); rc != NO_ERROR) return rc;
      }
    }
    ResolvedName name;
    if (APIRET rc = FromUser(pszTyped, base, context, name); rc != NO_ERROR) return rc;
    std::string text;
    if (APIRET rc = Os2Text(name, text); rc != NO_ERROR) return rc;
    return CopyOut(text, pszOs2, cbOs2);
  });
}

}  // extern "C"
