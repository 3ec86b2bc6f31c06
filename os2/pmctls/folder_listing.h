// folder_listing.h - what the file dialog lists for a folder, and what a name is on disk.
//
// A listing holds ".." (unless the folder is "/" or the folder above it is on no drive), the
// subfolders and the regular files whose names match the filter, folders first, each group by
// name without regard to case. Names that start with a dot are hidden unless the filter itself
// starts with one. A Linux name the platform cannot express (one holding a backslash) is left
// out, as is one whose full name would pass 259 characters: the listing never offers a name
// that would be mangled or cut. Names are listed as they are on disk, control characters
// included; showing them safely is the dialog's work (shown_names.h).
#pragma once

#include <os2.h>

#include <string>
#include <string_view>
#include <vector>

namespace os2::pmctls {

inline constexpr std::string_view kParentName = "..";

struct Entry {
  std::string name;
  bool folder = false;
  bool operator==(const Entry&) const = default;
};

enum class DiskKind { kFolder, kFile, kOther };

// The kind of what a fully qualified platform name names (links followed). NO_ERROR, or
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ...
APIRET QueryKind(std::string_view full, DiskKind* kind);

// The listing of a fully qualified folder name; *out is replaced only on success.
APIRET ListFolder(std::string_view folder, std::string_view filter, std::vector<Entry>* out);

}  // namespace os2::pmctls
