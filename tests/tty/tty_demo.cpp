// tty_demo.cpp - one of the plug-in's dialogs on the terminal this program runs in.
//
// For the tmux test: it loads the built plug-in, shows the dialog centred with the tty
// backend, runs it until it is dismissed and writes what the user left in it to a file.
// DIALOG_ID 0 shows the standard file dialog instead, on the file name given.
// Usage: tty_demo PLUGIN DIALOG_ID RESULT_FILE [FILENAME_TEXT]
#include <os2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pipascii.h"
#include "tty_backend.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tty_demo PLUGIN DIALOG_ID RESULT_FILE [FILENAME_TEXT]\n");
    return 2;
  }
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  HMODULE hmod = 0;
  CHAR failed[256] = "";
  if (DosLoadModule(failed, sizeof failed, argv[1], &hmod) != NO_ERROR) {
    std::fprintf(stderr, "tty_demo: cannot load %s (%s)\n", argv[1], failed);
    return 1;
  }
  os2::tty::TtyBackend backend;
  std::string error;
  if (backend.Start(&error) != NO_ERROR) {
    std::fprintf(stderr, "tty_demo: %s\n", error.c_str());
    return 1;
  }
  ULONG id = static_cast<ULONG>(std::strtoul(argv[2], nullptr, 10));
  ULONG result = DID_ERROR;
  CHAR delay[64] = "";
  int check = -1;
  std::string chosen;
  if (id == 0) {
    os2::present::ScopedBackend scope(backend);
    FILEDLG fd{};
    fd.cbSize = sizeof fd;
    fd.fl = FDS_OPEN_DIALOG | FDS_CENTER;
    fd.pszTitle = const_cast<PSZ>("Send File");
    if (argc > 4) std::snprintf(fd.szFullFile, sizeof fd.szFullFile, "%s", argv[4]);
    if (WinFileDlg(HWND_DESKTOP, NULLHANDLE, &fd) != NULLHANDLE)
      result = static_cast<ULONG>(fd.lReturn);
    chosen = fd.szFullFile;
  } else {
    os2::present::ScopedBackend scope(backend);
    HWND dlg = WinLoadDlg(HWND_DESKTOP, NULLHANDLE, WinDefDlgProc, hmod, id, nullptr);
    if (dlg != NULLHANDLE) {
      if (argc > 4) WinSetDlgItemText(dlg, TXT_FILENAME, argv[4]);
      SWP swp;
      RECTL desk;
      WinQueryWindowPos(dlg, &swp);
      WinQueryWindowRect(HWND_DESKTOP, &desk);
      WinSetWindowPos(dlg, NULLHANDLE, (desk.xRight - swp.cx) / 2, (desk.yTop - swp.cy) / 2, 0, 0,
                      SWP_MOVE | SWP_SHOW);
      result = WinProcessDlg(dlg);
      WinQueryDlgItemText(dlg, ENT_DELAY, sizeof delay, delay);
      check = SHORT1FROMMR(WinSendDlgItemMsg(dlg, CHK_ECHO, BM_QUERYCHECK, MPVOID, MPVOID));
      WinDestroyWindow(dlg);
    }
  }
  backend.Stop();
  DosFreeModule(hmod);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "result=%u check=%d delay=%s", static_cast<unsigned>(result), check, delay);
  if (id == 0) std::fprintf(out, " file=%s", chosen.c_str());
  std::fprintf(out, "\n");
  std::fclose(out);
  return 0;
}
