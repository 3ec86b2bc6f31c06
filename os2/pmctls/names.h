// names.h - the platform's path names as the file dialog takes them apart and puts together.
//
// Pure text work, except Qualify, which asks DOSCALLS for a name's fully qualified form (the
// one place that knows drives and the current directory). Separators are '\' and '/'; a drive
// is a letter and a colon in front. Nothing here ever shortens a name to make it fit.
#pragma once

#include <os2.h>

#include <string>
#include <string_view>

namespace os2::pmctls {

inline constexpr std::size_t kMaxFullName = CCHMAXPATH - 1;  // characters, terminator excluded

// A name split before its last component: "C:\a\b.txt" -> {"C:\a\", "b.txt"}, "D:x" ->
// {"D:", "x"}, "x" -> {"", "x"}, "C:\a\" -> {"C:\a\", ""}.
struct SplitName {
  std::string folder;  // empty: the current directory
  std::string last;
};
SplitName SplitLast(std::string_view name);

// Starts at a drive's root or names a drive: a leading separator or "X:".
bool IsAbsolute(std::string_view name);

// folder and name with one backslash between: "C:\" + "a" -> "C:\a", "C:\x" + "a" -> "C:\x\a".
std::string JoinName(std::string_view folder, std::string_view name);

// A fully qualified name of a drive's root folder, "X:\".
bool IsDriveRoot(std::string_view full);

// The last component of a fully qualified name: "C:\a\b" -> "b", "C:\" -> "".
std::string_view LastComponent(std::string_view full);

// The fully qualified platform name of name (relative names against the current directory).
// NO_ERROR, or DOSCALLS' code: ERROR_FILENAME_EXCED_RANGE / ERROR_BUFFER_OVERFLOW when the
// result would not fit in CCHMAXPATH, ERROR_PATH_NOT_FOUND for an unmapped drive, ...
APIRET Qualify(std::string_view name, std::string* full);

// A platform code as a few words for the dialog's message line ("Not found", ...).
const char* Describe(APIRET rc);

}  // namespace os2::pmctls
