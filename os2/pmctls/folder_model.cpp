// folder_model.cpp - the file dialog's requests, checked against the disk as they come.
//
// Names are qualified through DOSCALLS before anything else is done with them, so a name that
// would not fit is refused where it is typed, never cut. Folders are read afresh on every
// visit; a file is checked once more when it is chosen, since the listing may be stale.
#include "folder_model.h"

#include <algorithm>

#include "names.h"
#include "wildcard.h"

namespace os2::pmctls {
namespace {

Outcome Refused(const char* why, std::string_view name) {
  return {Outcome::Kind::kRefused, std::string(why) + ": " + std::string(name)};
}

Outcome Refused(APIRET rc, std::string_view name) { return Refused(Describe(rc), name); }

// Any failure, such as a name that cannot be qualified or does not exist, counts as "not a
// folder", so PlanStart then splits the text into folder and name.
bool IsFolder(std::string_view name) {
  std::string full;
  DiskKind kind;
  return Qualify(name, &full) == NO_ERROR && QueryKind(full, &kind) == NO_ERROR &&
         kind == DiskKind::kFolder;
}

}  // namespace

StartPlan PlanStart(std::string_view start) {
  StartPlan plan;
  SplitName split = SplitLast(start);
  if (HasWildcard(split.last)) {
    plan.folder = split.folder;
    plan.filter = split.last;
  } else if (!split.last.empty() && IsFolder(start)) {
    plan.folder = start;
  } else {
    plan.folder = split.folder;
    plan.name = split.last;
  }
  return plan;
}

APIRET FolderModel::Begin(const StartPlan& plan, std::string* message) {
  message->clear();
  bool shown = false;
  if (!plan.folder.empty()) {
    shown = Load(plan.folder, plan.filter) == NO_ERROR;
    if (!shown) *message = "Start folder not found: " + plan.folder;
  }
  // Reached with no message when the plan has no folder, since starting in the current directory
  // is then what was asked for.
  if (!shown) shown = Load(".", plan.filter) == NO_ERROR;
  for (char drive : std::string_view("CDEFGHIJKLMNOPQRSTUVWXYZAB")) {
    if (shown) break;
    shown = Load(std::string(1, drive) + ":\\", plan.filter) == NO_ERROR;
    // A message about the start folder is kept, as it names what the caller gave.
    if (shown && message->empty()) *message = "The current folder cannot be shown";
  }
  if (!shown) return ERROR_PATH_NOT_FOUND;
  // Entries compare whole, so the name must match exactly, case included, and a folder of that
  // name is not selected.
  auto it = std::find(entries_.begin(), entries_.end(), Entry{plan.name, false});
  if (!plan.name.empty() && it != entries_.end())
    Select(static_cast<std::size_t>(it - entries_.begin()));
  return NO_ERROR;
}

APIRET FolderModel::Load(std::string_view folder, std::string_view filter) {
  std::string full;
  if (APIRET rc = Qualify(folder, &full); rc != NO_ERROR) return rc;
  // Listing refuses what is no folder (missing, a file, a device) as path not found.
  std::vector<Entry> entries;
  if (APIRET rc = ListFolder(full, filter, &entries); rc != NO_ERROR) return rc;
  // Members change only after both fallible calls have succeeded, which is what leaves the model
  // intact on failure.
  folder_ = std::move(full);
  filter_ = filter;
  entries_ = std::move(entries);
  // The old positions may lie beyond the end of the new listing.
  selected_ = 0;
  top_ = 0;
  return NO_ERROR;
}

Outcome FolderModel::Open(std::string_view full, std::string_view shown_as) {
  if (APIRET rc = Load(full, filter_); rc != NO_ERROR) return Refused(rc, shown_as);
  return {Outcome::Kind::kShown, {}};
}

Outcome FolderModel::Activate() {
  if (entries_.empty()) return {};
  // A copy, because opening a folder replaces entries_.
  const Entry entry = entries_[selected_];
  if (entry.folder && entry.name == kParentName) return Up();
  std::string full = JoinName(folder_, entry.name);
  if (entry.folder) return Open(full, entry.name);
  DiskKind kind;
  if (APIRET rc = QueryKind(full, &kind); rc != NO_ERROR) return Refused(rc, entry.name);
  if (kind != DiskKind::kFile) return Refused("Not a file", entry.name);
  return {Outcome::Kind::kChosen, std::move(full)};
}

Outcome FolderModel::Up() {
  if (IsDriveRoot(folder_)) return {};
  // Copied before Open, since LastComponent returns a view into folder_, which Load overwrites.
  // From "C:\a\b", child is "b", the joined "C:\a\b\.." is qualified by Load, and "b" is then
  // selected if the filter lets it be listed.
  std::string child(LastComponent(folder_));
  Outcome out = Open(JoinName(folder_, kParentName), kParentName);
  if (out.kind != Outcome::Kind::kShown) return out;
  auto it = std::find(entries_.begin(), entries_.end(), Entry{child, true});
  if (it != entries_.end()) Select(static_cast<std::size_t>(it - entries_.begin()));
  return out;
}

Outcome FolderModel::Submit(std::string_view typed) {
  if (typed.empty()) return Activate();
  SplitName split = SplitLast(typed);
  // Relative names are resolved against the folder on show, not the process's current directory.
  std::string relative_to = IsAbsolute(typed) ? std::string() : folder_;
  if (HasWildcard(split.folder)) return Refused("Wildcards only in the last part", typed);
  if (HasWildcard(split.last)) {
    // With "C:\docs" shown, "sub\*.c" loads "C:\docs\sub\" with filter "*.c"; a bare "*.c" only
    // changes the filter.
    std::string folder = split.folder.empty() ? folder_ : JoinName(relative_to, split.folder);
    if (APIRET rc = Load(folder, split.last); rc != NO_ERROR) return Refused(rc, typed);
    return {Outcome::Kind::kShown, {}};
  }
  std::string full;
  if (APIRET rc = Qualify(JoinName(relative_to, typed), &full); rc != NO_ERROR)
    return Refused(rc, typed);
  DiskKind kind;
  if (APIRET rc = QueryKind(full, &kind); rc != NO_ERROR) return Refused(rc, typed);
  if (kind == DiskKind::kFolder) return Open(full, typed);
  if (kind != DiskKind::kFile) return Refused("Not a file", typed);
  return {Outcome::Kind::kChosen, std::move(full)};
}

void FolderModel::Select(std::size_t index) {
  selected_ = entries_.empty() ? 0 : std::min(index, entries_.size() - 1);
  Scroll();
}

void FolderModel::Move(long delta) {
  if (entries_.empty()) return;
  long last = static_cast<long>(entries_.size()) - 1;
  // Signed arithmetic lets a step past the top clamp: from row 2, a delta of -5 gives -3, hence 0.
  Select(static_cast<std::size_t>(std::clamp(static_cast<long>(selected_) + delta, 0L, last)));
}

// Moves top_ just far enough to keep the selection visible. With 5 rows, top_ 0 and entry 7
// selected, top_ becomes 3, showing entries 3 to 7.
void FolderModel::Scroll() {
  if (selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + rows_) top_ = selected_ - rows_ + 1;
  // Capping top_ here avoids blank rows below the last entry while earlier ones are scrolled off.
  std::size_t last_top = entries_.size() > rows_ ? entries_.size() - rows_ : 0;
  top_ = std::min(top_, last_top);
}

}  // namespace os2::pmctls
