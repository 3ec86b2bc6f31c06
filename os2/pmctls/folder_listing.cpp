// folder_listing.cpp - reading a folder through the drive mapping and choosing what to show.
//
// The folder's Linux name comes from DOSCALLS (Os2PathToLinux), so drives mean here what they
// mean everywhere else; so does the folder above, which ".." offers wherever Linux has one on a
// drive. Each entry's kind follows symbolic links; entries that cannot be read
// (a broken link) or are neither folders nor regular files (devices, pipes, sockets) are not
// offered. Errors come back as the platform's codes; nothing here throws but bad_alloc.
#include "folder_listing.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "names.h"
#include "wildcard.h"

namespace os2::pmctls {
namespace {

namespace fs = std::filesystem;

APIRET FromError(const std::error_code& ec) {
  switch (ec.value()) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_PATH_NOT_FOUND;
  }
}

// A name the platform can express (the dialog shows any other byte escaped).
bool Expressible(std::string_view name) { return name.find('\\') == std::string_view::npos; }

bool ListedBefore(const Entry& a, const Entry& b) {
  if (a.folder != b.folder) return a.folder;
  auto fa = a.name, fb = b.name;
  std::transform(fa.begin(), fa.end(), fa.begin(), FoldCase);
  std::transform(fb.begin(), fb.end(), fb.begin(), FoldCase);
  if (fa != fb) return fa < fb;
  return a.name < b.name;
}

}  // namespace

APIRET QueryKind(std::string_view full, DiskKind* kind) {
  std::string linux_name;
  if (APIRET rc = LinuxName(full, &linux_name); rc != NO_ERROR) return rc;
  std::error_code ec;
  fs::file_status status = fs::status(linux_name, ec);
  if (ec) return FromError(ec);
  *kind = fs::is_directory(status)      ? DiskKind::kFolder
          : fs::is_regular_file(status) ? DiskKind::kFile
                                        : DiskKind::kOther;
  return NO_ERROR;
}

APIRET ListFolder(std::string_view folder, std::string_view filter, std::vector<Entry>* out) {
  std::string linux_name;
  if (APIRET rc = LinuxName(folder, &linux_name); rc != NO_ERROR) return rc;
  const bool show_hidden = !filter.empty() && filter.front() == '.';
  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(linux_name, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!Expressible(name) || name.size() >= CCHMAXPATHCOMP ||
        JoinName(folder, name).size() > kMaxFullName)
      continue;
    if (name.front() == '.' && !show_hidden) continue;
    std::error_code entry_ec;
    fs::file_status status = it->status(entry_ec);
    if (entry_ec) continue;
    if (fs::is_directory(status))
      entries.push_back({std::move(name), true});
    else if (fs::is_regular_file(status) && MatchWildcard(filter, name))
      entries.push_back({std::move(name), false});
  }
  if (ec) return ec.value() == ENOENT ? ERROR_PATH_NOT_FOUND : FromError(ec);
  std::sort(entries.begin(), entries.end(), ListedBefore);
  std::string parent;
  if (ParentFolder(folder, &parent))
    entries.insert(entries.begin(), Entry{std::string(kParentName), true});
  *out = std::move(entries);
  return NO_ERROR;
}

}  // namespace os2::pmctls
