// file_dialog.h - the file dialog's windows: a template dialog that shows a FolderModel.
//
// The list is a column of row windows (file_row.h), one per screen row, whose texts are
// rewritten when the list scrolls; the selected row carries FDLG_SELECTED_MARK and holds the
// focus while the list has it. Keys from every control reach the
// dialog procedure (controls pass on what they do not use), which moves the selection, opens,
// chooses, cycles the focus (name field, list, OK, Cancel) and sends typed characters to the
// name field. The object must outlive its window; it owns no window itself.
#pragma once

#include <os2.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dialog_layout.h"
#include "folder_model.h"

namespace os2::pmctls {

class FileDialog {
 public:
  struct Setup {
    std::string title;
    std::string ok_text;
    std::string name;     // starts in the name field
    std::string message;  // starts in the message line
  };

  FileDialog(FolderModel& model, Setup setup) : model_(model), setup_(std::move(setup)) {}
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  // Creates the dialog, hidden, with its first folder shown; NULLHANDLE when it cannot.
  HWND Create(HWND parent, HWND owner, const Layout& layout);

  // After the dialog ended with DID_OK: the chosen file's fully qualified name.
  const std::string& chosen() const { return chosen_; }
  bool out_of_memory() const { return out_of_memory_; }

 private:
  enum class Area { kNone, kName, kList, kOk, kCancel };

  static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
  MRESULT Handle(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
  void Init(HWND hwnd);
  bool OnKey(MPARAM mp1, MPARAM mp2);
  void OnCommand(USHORT id, bool pointer);
  void OnEnter();
  void OnOk();
  void Apply(const Outcome& outcome, bool clear_name);
  void Render();
  void SetMessage(const std::string& text);
  Area FocusArea() const;
  void FocusOn(Area area);
  void Cycle(int direction);

  FolderModel& model_;
  Setup setup_;
  HWND dialog_ = NULLHANDLE;
  HWND folder_line_ = NULLHANDLE, filter_line_ = NULLHANDLE, count_line_ = NULLHANDLE;
  HWND message_line_ = NULLHANDLE, name_ = NULLHANDLE, ok_ = NULLHANDLE, cancel_ = NULLHANDLE;
  std::vector<HWND> rows_;
  std::optional<std::size_t> clicked_;  // the entry the pointer last clicked, while selected
  bool forwarding_ = false;             // a typed character on its way to the name field
  std::string chosen_;
  bool out_of_memory_ = false;
};

}  // namespace os2::pmctls
