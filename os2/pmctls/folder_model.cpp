// folder_model.cpp - the file dialog's requests, checked against the disk as they come.
//
// Names are qualified through DOSCALLS before anything else is done with them, so a name that
// would not fit is refused where it is typed, never cut. What a person types is a Linux name
// (DOSCALLS maps it, "~" included); what the model hands on is the platform's name. Messages
// show names escaped as the list shows them. Folders are read afresh on every visit; a file is
// checked once more when it is chosen, since the listing may be stale.
#include "folder_model.h"

#include <algorithm>

#include "names.h"
#include "shown_names.h"
#include "wildcard.h"

namespace os2::pmctls {
namespace {

Outcome Refused(const char* why, std::string_view name) {
  return {Outcome::Kind::kRefused, std::string(why) + ": " + ShownName(name)};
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

// Why the caller's start folder is not shown, naming it as a person knows it.
std::string StartRefused(std::string_view folder, APIRET rc) {
  std::string shown;
  if (UserName(folder, &shown) != NO_ERROR) return "Start folder outside the folders in OS2_DRIVES";
  shown = ShownName(shown);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
    return "Start folder not found: " + shown;
  return std::string("Start folder: ") + Describe(rc) + ": " + shown;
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
    const APIRET rc = Load(plan.folder, plan.filter);
    shown = rc == NO_ERROR;
    if (!shown) *message = StartRefused(plan.folder, rc);
  }
  if (!shown) shown = Load(".", plan.filter) == NO_ERROR;
  for (char drive : std::string_view("CDEFGHIJKLMNOPQRSTUVWXYZAB")) {
    if (shown) break;
    shown = Load(std::string(1, drive) + ":\\", plan.filter) == NO_ERROR;
    if (shown && message->empty()) *message = "The current folder cannot be shown";
  }
  if (!shown) return ERROR_PATH_NOT_FOUND;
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
  std::string shown;
  if (APIRET rc = UserName(full, &shown); rc != NO_ERROR) return rc;
  folder_ = std::move(full);
  shown_folder_ = std::move(shown);
  filter_ = filter;
  entries_ = std::move(entries);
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
  std::string parent, here;
  if (!ParentFolder(folder_, &parent)) return {};
  // The folder's name on Linux: a drive's root has one too.
  std::string child;
  if (LinuxName(folder_, &here) == NO_ERROR) child = here.substr(here.rfind('/') + 1);
  Outcome out = Open(parent, kParentName);
  if (out.kind != Outcome::Kind::kShown) return out;
  auto it = std::find(entries_.begin(), entries_.end(), Entry{child, true});
  if (it != entries_.end()) Select(static_cast<std::size_t>(it - entries_.begin()));
  return out;
}

Outcome FolderModel::Submit(std::string_view typed) {
  if (typed.empty()) return Activate();
  std::string name;
  if (!TypedName(typed, &name)) return Refused(DescribeTyped(ERROR_INVALID_NAME), typed);
  const std::string_view whole(name);
  const std::size_t cut = whole.rfind('/');
  const std::string_view folder = cut == std::string_view::npos ? "" : whole.substr(0, cut + 1);
  const std::string_view last = cut == std::string_view::npos ? whole : whole.substr(cut + 1);
  if (HasWildcard(folder)) return Refused("Wildcards only in the last part", typed);
  std::string full;
  if (HasWildcard(last)) {
    full = folder_;
    if (!folder.empty()) {
      if (APIRET rc = FromTyped(folder, folder_, &full); rc != NO_ERROR)
        return Refused(DescribeTyped(rc), typed);
    }
    if (APIRET rc = Load(full, last); rc != NO_ERROR) return Refused(rc, typed);
    return {Outcome::Kind::kShown, {}};
  }
  if (APIRET rc = FromTyped(whole, folder_, &full); rc != NO_ERROR)
    return Refused(DescribeTyped(rc), typed);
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
