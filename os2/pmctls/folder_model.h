// folder_model.h - what the file dialog shows and does, apart from any window.
//
// The model is one folder (its fully qualified platform name, and its Linux name as a person
// reads it), a filter, the folder's listing, the selected entry and the first entry on screen.
// Every request (open the selection, go up, a typed Linux name) either changes the folder,
// chooses a file, or is refused with a short message that names things as the person sees
// them; a refused or failed request leaves the model as it was. A chosen name is always the
// fully qualified platform name of an existing regular file and never longer than 259
// characters: the platform form goes to the caller, never to the screen.
#pragma once

#include <os2.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "folder_listing.h"

namespace os2::pmctls {

struct Outcome {
  enum class Kind {
    kNothing,  // nothing to do (an empty list, up at a drive's root)
    kShown,    // another folder or filter is shown
    kChosen,   // text: the chosen file's fully qualified name
    kRefused   // text: why, for the message line
  };
  Kind kind = Kind::kNothing;
  std::string text;
};

// Where a dialog starts, read from the caller's starting name: "DIR\*.txt" (a folder and a
// filter), "DIR\NAME" (a folder and a name to put in the name field), "DIR\" or "" (the
// current directory), or the name of an existing folder.
struct StartPlan {
  std::string folder;  // as given; empty for the current directory
  std::string filter = "*";
  std::string name;
};
StartPlan PlanStart(std::string_view start);

class FolderModel {
 public:
  explicit FolderModel(std::size_t rows) : rows_(rows == 0 ? 1 : rows) {}

  // Shows the plan's folder (its named file selected when listed); when it cannot be shown,
  // the current directory, then the root of the first drive that can be. *message tells when
  // it fell back. ERROR_PATH_NOT_FOUND when no folder at all can be shown.
  APIRET Begin(const StartPlan& plan, std::string* message);
  // Shows folder (any platform name, qualified here) with filter; the first entry selected.
  APIRET Load(std::string_view folder, std::string_view filter);

  Outcome Activate();  // the selected entry: open a folder, choose a file
  Outcome Up();        // the folder above on Linux, with the folder left selected
  // A typed Linux name, folder or filter ("/abs", "rel/x", "~/x", "..", "*.txt", "docs/*.md"),
  // escapes as the dialog shows them; "" = Activate.
  Outcome Submit(std::string_view typed);

  void Select(std::size_t index);
  void Move(long delta);  // by rows; stops at either end
  void SelectLast() { Select(entries_.empty() ? 0 : entries_.size() - 1); }

  const std::string& folder() const { return folder_; }
  const std::string& shown_folder() const { return shown_folder_; }  // "/tmp/x", "~/x"
  const std::string& filter() const { return filter_; }
  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t selected() const { return selected_; }
  std::size_t top() const { return top_; }
  std::size_t rows() const { return rows_; }

 private:
  Outcome Open(std::string_view full, std::string_view shown_as);
  void Scroll();

  std::size_t rows_;
  std::string folder_;
  std::string shown_folder_;
  std::string filter_ = "*";
  std::vector<Entry> entries_;
  std::size_t selected_ = 0;
  std::size_t top_ = 0;
};

}  // namespace os2::pmctls
