// win_file_dlg.cpp - WinFileDlg: checks the caller's record, runs the dialog, fills the result.
//
// The record is read before anything is shown and written only at the end: lReturn and lSRC
// always (when the record is valid), szFullFile only when a file was chosen, so a cancelled
// dialog leaves the caller's name exactly as it was. Only Open dialogs that run modally are
// offered; a request for anything else is refused with an FDS_ERR_* code, never half-served.
#include <cstring>
#include <new>
#include <string>

#include "dialog_layout.h"
#include "file_dialog.h"
#include "folder_model.h"
#include "names.h"

namespace {

using namespace os2::pmctls;

constexpr ULONG kUnsupported = FDS_MODELESS | FDS_CUSTOM | FDS_SAVEAS_DIALOG;

// Destroys the dialog on every path out.
class DialogWindow {
 public:
  explicit DialogWindow(HWND hwnd) : hwnd_(hwnd) {}
  ~DialogWindow() {
    if (hwnd_ != NULLHANDLE && WinIsWindow(0, hwnd_)) WinDestroyWindow(hwnd_);
  }
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

HWND Fail(FILEDLG& fd, LONG code) {
  fd.lReturn = 0;
  fd.lSRC = code;
  return NULLHANDLE;
}

HWND Run(HWND parent, HWND owner, FILEDLG& fd) {
  if ((fd.fl & kUnsupported) != 0) return Fail(fd, FDS_ERR_INVALID_DIALOG);
  std::size_t length = strnlen(fd.szFullFile, CCHMAXPATH);
  if (length == CCHMAXPATH) return Fail(fd, FDS_ERR_INVALID_PATHFILE);
  if (parent == NULLHANDLE) parent = HWND_DESKTOP;
  if (!WinIsWindow(0, parent)) return Fail(fd, FDS_ERR_INVALID_DIALOG);

  RECTL screen{}, area{};
  WinQueryWindowRect(HWND_DESKTOP, &screen);
  WinQueryWindowRect(parent, &area);
  Layout layout = ChooseLayout(screen.xRight, screen.yTop);
  FolderModel model(layout.rows);
  StartPlan plan = PlanStart(std::string_view(fd.szFullFile, length));
  FileDialog::Setup setup;
  if (model.Begin(plan, &setup.message) != NO_ERROR) return Fail(fd, FDS_ERR_INVALID_DRIVE);
  setup.title = fd.pszTitle != nullptr ? fd.pszTitle : "Open";
  setup.ok_text = fd.pszOKButton != nullptr ? fd.pszOKButton : "OK";
  setup.name = plan.name;

  FileDialog dialog(model, std::move(setup));
  DialogWindow window(dialog.Create(parent, owner, layout));
  if (window.get() == NULLHANDLE) return Fail(fd, FDS_ERR_INVALID_DIALOG);
  POINTL at = (fd.fl & FDS_CENTER) != 0 ? CentredOrigin(layout, area.xRight, area.yTop)
                                        : POINTL{fd.x, fd.y};
  WinSetWindowPos(window.get(), HWND_TOP, at.x, at.y, 0, 0, SWP_MOVE | SWP_ZORDER);
  ULONG result = WinProcessDlg(window.get());
  if (dialog.out_of_memory()) return Fail(fd, FDS_ERR_OUT_OF_MEMORY);

  const std::string& chosen = dialog.chosen();
  fd.lSRC = FDS_SUCCESSFUL;
  if (result == DID_OK && !chosen.empty() && chosen.size() <= kMaxFullName) {
    std::memcpy(fd.szFullFile, chosen.c_str(), chosen.size() + 1);
    fd.lReturn = DID_OK;
  } else {
    fd.lReturn = DID_CANCEL;
  }
  return window.get();  // the window itself is gone when this returns
}

}  // namespace

extern "C" HWND APIENTRY WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild) {
  if (pfild == nullptr) return NULLHANDLE;
  if (pfild->cbSize < sizeof(FILEDLG)) {
    // Only the fields that lie inside the record the caller says it has are written.
    if (pfild->cbSize >= offsetof(FILEDLG, lSRC) + sizeof(LONG))
      Fail(*pfild, FDS_ERR_INVALID_VERSION);
    return NULLHANDLE;
  }
  try {
    return Run(hwndParent, hwndOwner, *pfild);
  } catch (const std::bad_alloc&) {
    return Fail(*pfild, FDS_ERR_OUT_OF_MEMORY);
  }
}
