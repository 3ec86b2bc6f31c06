// file_dialog_view.h - what a person sees of the open file dialog, for tests and scripts.
//
// Reads the dialog through the headless driver's view of the screen (the same window texts
// every backend draws), finding controls by the ids of file_dialog_ids.h in the driver's
// target window, which is the file dialog while it runs modally. Read-only: it never acts on
// the dialog; drive it with the driver's steps (Key, Type, Press) by the same ids.
#pragma once

#include <os2.h>

#include <string>
#include <string_view>
#include <vector>

#include "file_dialog_ids.h"
#include "headless.h"

namespace os2::pmctls {

class FileDialogView {
 public:
  explicit FileDialogView(const headless::Driver& screen) : screen_(screen) {}

  // The file dialog is the driver's target and shows on the screen.
  bool IsOpen() const {
    HWND folder = screen_.Control(FDLG_ID_FOLDER);
    return folder != NULLHANDLE && screen_.Visible(folder) &&
           screen_.Control(FDLG_ID_ROW_FIRST) != NULLHANDLE;
  }
  HWND Window() const { return IsOpen() ? screen_.Target() : NULLHANDLE; }
  std::string Title() const { return screen_.Text(Window()); }
  std::string Folder() const { return After(FDLG_ID_FOLDER, FDLG_FOLDER_PREFIX); }
  std::string Filter() const { return After(FDLG_ID_FILTER, FDLG_FILTER_PREFIX); }
  std::string Count() const { return screen_.ControlText(FDLG_ID_COUNT); }
  std::string Message() const { return screen_.ControlText(FDLG_ID_MESSAGE); }
  std::string Name() const { return screen_.ControlText(FDLG_ID_NAME); }

  // The entries on the visible rows, top to bottom, without the selection mark ("../",
  // "docs/", "a.txt"), names escaped as the dialog shows them.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (ULONG id = FDLG_ID_ROW_FIRST; id < FDLG_ID_ROW_FIRST + FDLG_MAX_ROWS; ++id) {
      HWND row = screen_.Control(id);
      if (row == NULLHANDLE || !screen_.Visible(row)) break;
      out.push_back(Entry(screen_.Text(row)));
    }
    return out;
  }
  // The selected entry as Rows() shows it; empty when the list is empty.
  std::string Selected() const {
    HWND row = SelectedRow();
    return row != NULLHANDLE ? Entry(screen_.Text(row)) : std::string();
  }
  // The id of the visible row showing entry (to press it), or 0.
  ULONG RowId(std::string_view entry) const {
    std::vector<std::string> rows = Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == entry) return FDLG_ID_ROW_FIRST + static_cast<ULONG>(i);
    return 0;
  }
  // The list holds the keyboard focus (on the selected row).
  bool ListFocused() const {
    HWND row = SelectedRow();
    return row != NULLHANDLE && screen_.Focus() == row;
  }

 private:
  std::string After(ULONG id, std::string_view prefix) const {
    std::string text = screen_.ControlText(id);
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
  }
  static std::string Entry(const std::string& row) {
    for (std::string_view mark :
         {std::string_view(FDLG_SELECTED_MARK), std::string_view(FDLG_UNSELECTED_MARK)})
      if (row.rfind(mark, 0) == 0) return row.substr(mark.size());
    return row;
  }
  HWND SelectedRow() const {
    for (ULONG id = FDLG_ID_ROW_FIRST; id < FDLG_ID_ROW_FIRST + FDLG_MAX_ROWS; ++id) {
      HWND row = screen_.Control(id);
      if (row == NULLHANDLE || !screen_.Visible(row)) break;
      if (screen_.Text(row).rfind(FDLG_SELECTED_MARK, 0) == 0) return row;
    }
    return NULLHANDLE;
  }

  const headless::Driver& screen_;
};

}  // namespace os2::pmctls
