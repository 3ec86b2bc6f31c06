// path_map.h - the platform's path names onto Linux names and back, in one place.
//
// A drive letter names a Linux folder (C: is "/" unless OS2_DRIVES says otherwise). A platform
// name resolves lexically to a drive and a list of components below that drive's folder; the
// Linux name is the folder joined with them. The current drive and directory are the process's
// Linux working directory seen through the same table. Names as a person writes them on Linux
// ("/abs", "rel", "~/x") map onto the same form, and a Linux name is written back for people with
// "~" for the home folder. Nothing is cached: every call reads the environment and the working
// directory afresh. Never truncates a name, never writes past a buffer, never maps a name that
// the other side cannot express.
#pragma once

#include <os2ext.h>

#include <array>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace os2::paths {

inline constexpr int kDriveCount = 26;                   // A: .. Z:, index 0 is A:
inline constexpr int kDriveC = 2;                        // the Linux root by default
inline constexpr std::size_t kMaxName = CCHMAXPATH - 1;  // characters, terminator excluded
inline constexpr std::size_t kMaxComponent = CCHMAXPATHCOMP - 1;

// A drive letter's index (A: 0 .. Z: 25, either case), or -1 for anything else.
inline int DriveIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

// The Linux folder of each drive: absolute, lexically normalised, no trailing slash except for
// "/" itself; empty when the drive is not mapped.
class DriveMap {
 public:
  // C: is "/", every other drive unmapped; then each "L:=/folder" entry of the ';'-separated
  // list overrides its drive. "L:=" unmaps L:. Entries that are malformed or name a relative
  // folder are ignored: a drive never depends on the working directory.
  static DriveMap Parse(std::string_view wanted);
  static DriveMap FromEnvironment();

  bool Mapped(int drive) const {
    return drive >= 0 && drive < kDriveCount && !roots_[drive].empty();
  }
  const std::string& Root(int drive) const { return roots_[drive]; }
  ULONG Bitmask() const;  // bit 0 for A:, bit 25 for Z:

 private:
  std::array<std::string, kDriveCount> roots_;
};

// What a call works against: the drive table, the Linux working directory and the home folder.
struct Context {
  DriveMap drives;
  std::string cwd;   // empty when it cannot be read (removed, too long, ...)
  std::string home;  // HOME, normalised; empty when unset, empty or not absolute

  static Context FromProcess();
};

// A name on one drive: the components below the drive's folder, "." and ".." already applied.
struct ResolvedName {
  int drive = 0;
  std::vector<std::string> components;
  bool trailing_separator = false;  // written with a separator at the end: names a folder
};

// A platform name: optional drive letter (either case) and colon, '\' or '/' separators,
// relative to the drive's current directory unless it starts with a separator. The current
// directory of a drive other than the current one is its root.
APIRET Resolve(std::string_view name, const Context& context, ResolvedName& out);

// A Linux name (relative ones against the working directory) on the drive whose folder is the
// longest leading part of it.
APIRET FromLinux(std::string_view linux_name, const Context& context, ResolvedName& out);

// The current drive and directory: the working directory through FromLinux.
APIRET CurrentDirectory(const Context& context, ResolvedName& out);

// A name as a person writes it on Linux: "/..." from the root, "~" or "~/..." below the home
// folder, anything else relative to base (an absolute Linux folder); "." and ".." apply
// lexically ("/.." is "/"). Then as FromLinux. ERROR_INVALID_NAME for an empty name or one
// holding a backslash (no Linux name the platform can express), ERROR_ENVVAR_NOT_FOUND for a
// "~" name without a home folder, ERROR_FILENAME_EXCED_RANGE from PATH_MAX characters on.
APIRET FromUser(std::string_view typed, std::string_view base, const Context& context,
                ResolvedName& out);
// Does FromUser read base for this name?
bool IsRelativeUserName(std::string_view typed);
// A normalised Linux name as a person reads it: "~" for the home folder, "~/..." below it (not
// when home is "/" or empty), anything else as it is.
std::string UserText(std::string_view linux_name, std::string_view home);

// "D:\a\b" ("D:\" for the root); ERROR_FILENAME_EXCED_RANGE beyond kMaxName characters or
// with a component longer than kMaxComponent.
APIRET Os2Text(const ResolvedName& name, std::string& out);
// Components joined in the form Os2Text gives them after "D:\".
std::string JoinedComponents(const ResolvedName& name);
// The drive's folder joined with the components; a trailing separator stays a trailing '/'.
APIRET LinuxText(const ResolvedName& name, const DriveMap& drives, std::string& out);

// Applies one component lexically: "" and "." change nothing, ".." drops the last component
// (never going above the top, as the platform stays at a drive's root), anything else is
// appended.
void ApplyComponent(std::vector<std::string>& components, std::string_view part);
// Splits a Linux name at '/' and applies each part.
void ApplyLinuxName(std::vector<std::string>& components, std::string_view name);
// "/" followed by the components joined with '/'.
std::string LinuxJoin(const std::vector<std::string>& components);

// Copies text and a terminator into buffer[0..cb); nothing is written when it does not fit.
APIRET CopyOut(std::string_view text, char* buffer, ULONG cb);

// Runs the body of a C entry point: an allocation failure becomes the platform's code instead
// of an exception crossing the C boundary.
template <typename F>
APIRET Guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace os2::paths
