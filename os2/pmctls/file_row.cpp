// file_row.cpp - the list row's window procedure: a click and the focus, nothing else.
//
// Rows keep no state of their own; the dialog rewrites their texts as the list scrolls. The
// click is posted rather than sent so the dialog handles it after the pointer's messages, as
// it does a push button's.
#include "file_row.h"

namespace os2::pmctls {
namespace {

MRESULT EXPENTRY FileRowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_BUTTON1DOWN:
      WinSetFocus(HWND_DESKTOP, hwnd);
      return MRFROMSHORT(TRUE);
    case WM_BUTTON1UP:
      if (HWND owner = WinQueryWindow(hwnd, QW_OWNER))
        WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(WinQueryWindowUShort(hwnd, QWS_ID)),
                   MPFROM2SHORT(CMDSRC_OTHER, TRUE));
      return MRFROMSHORT(TRUE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);  // keys go on to the owner
  }
}

}  // namespace

BOOL RegisterFileRowClass() {
  // The window system keeps one class table for the process; the anchor block is not needed.
  return WinRegisterClass(0, kFileRowClass, FileRowProc, 0, sizeof(ULONG));
}

}  // namespace os2::pmctls
