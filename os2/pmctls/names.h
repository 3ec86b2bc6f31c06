// names.h - the platform's path names as the file dialog takes them apart and puts together.
//
// Pure text work, except the calls that ask DOSCALLS (the one place that knows drives, the
// current directory and the home folder): a name's fully qualified form, its Linux form for
// people, and the platform name of what a person typed. Separators of platform names are '\'
// and '/'; a drive is a letter and a colon in front. Nothing here ever shortens a name to make
// it fit.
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

// folder and name with one backslash between: "C:\" + "a" -> "C:\a", "C:\x" + "a" -> "C:\x\a".
std::string JoinName(std::string_view folder, std::string_view name);

// The fully qualified platform name of name (relative names against the current directory).
// NO_ERROR, or DOSCALLS' code: ERROR_FILENAME_EXCED_RANGE / ERROR_BUFFER_OVERFLOW when the
// result would not fit in CCHMAXPATH, ERROR_PATH_NOT_FOUND for an unmapped drive, ...
APIRET Qualify(std::string_view name, std::string* full);

// The Linux name of a fully qualified platform name, as Linux writes it ("/tmp/x") and as a
// person reads it ("~/x" below the home folder).
APIRET LinuxName(std::string_view full, std::string* linux_name);
APIRET UserName(std::string_view full, std::string* shown);

// The fully qualified platform name of a Linux name a person typed ("/abs", "rel", "~/x",
// ".."), relative ones against the platform folder base.
APIRET FromTyped(std::string_view typed, std::string_view base, std::string* full);

// The folder above a fully qualified folder on Linux, even on another drive; false at "/" and
// where the folder above is on no drive.
bool ParentFolder(std::string_view full, std::string* parent);

// A platform code as a few words for the dialog's message line ("Not found", ...): Describe
// for what the disk answered, DescribeTyped for a typed name that names no file the platform
// can reach.
const char* Describe(APIRET rc);
const char* DescribeTyped(APIRET rc);

}  // namespace os2::pmctls
