/*
 * ext_windows.cpp - the options dialog of the external-protocol plug-ins.
 *
 * The dialog works on the caller's copy of the settings and takes the fields back only on OK,
 * once both commands split into words (a quote left open is named, and that field gets the
 * focus) and, for PIPEXTRN, the name is one a protocol may have. Defaults puts the module's
 * defaults in the fields without taking them. The options a module always gives its program
 * are shown under each command, so the person sees the whole command that runs.
 */
#include <stdio.h>
#include <string.h>

#include "one_line.h"
#include "command_words.h"
#include "pip_windows.h"
#include "pipexternal.h"

typedef struct _OPTIONS_DATA {
  const EXT_PROTOCOL* pr;
  PEXT_PARM pp;
} OPTIONS_DATA;

static void FixedText(PCSZ const* options, PCSZ filesOption, CHAR* text, ULONG cb) {
  ULONG i, n;
  n = (ULONG)snprintf(text, cb, "Always given:");
  for (i = 0; options[i] != NULL && n < cb; i++)
    n += (ULONG)snprintf(text + n, cb - n, " %s", options[i]);
  if (filesOption != NULL && n < cb) Say(text + n, cb - n, ", %s before the files", filesOption);
  if (options[0] == NULL && filesOption == NULL) Say(text, cb, "Given as it is.");
}

static void ShowSettings(HWND hwndDlg, const OPTIONS_DATA* pd, const EXT_PARM* pp) {
  InitField(hwndDlg, ENT_NAME, PIP_NAME_LEN - 1, ExtProtocolName(pd->pr, pp));
  InitField(hwndDlg, ENT_SEND, EXT_COMMAND_LEN - 1, pp->sendCommand);
  InitField(hwndDlg, ENT_RECEIVE, EXT_COMMAND_LEN - 1, pp->receiveCommand);
}

/* A command that does not split: its field named in a message box, and the focus on it. */
static BOOL CheckCommand(HWND hwndDlg, ULONG id, PCSZ what) {
  CHAR text[EXT_COMMAND_LEN], reason[WORDS_REASON_LEN], message[160];
  WORD_LIST words = {0, 0, NULL};
  ULONG filesAt;
  QueryText(hwndDlg, id, text, sizeof text);
  if (SplitCommand(text, &words, &filesAt, reason)) {
    WordsFree(&words);
    return TRUE;
  }
  Say(message, sizeof message, "The %s command: %s.", what, reason);
  WinMessageBox(HWND_DESKTOP, hwndDlg, message, "Options", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, id));
  return FALSE;
}

static BOOL TakeSettings(HWND hwndDlg, const OPTIONS_DATA* pd) {
  CHAR name[PIP_NAME_LEN + 8];
  PEXT_PARM pp = pd->pp;
  if (pd->pr->fNamed) {
    QueryText(hwndDlg, ENT_NAME, name, sizeof name);
    if (!ExtNameValid(name)) {
      WinMessageBox(HWND_DESKTOP, hwndDlg,
                    "The protocol name must be 1 to 16 letters, digits or signs of ASCII.",
                    "Options", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
      WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, ENT_NAME));
      return FALSE;
    }
  }
  if (!CheckCommand(hwndDlg, ENT_SEND, "send") || !CheckCommand(hwndDlg, ENT_RECEIVE, "receive"))
    return FALSE;
  if (pd->pr->fNamed) Say(pp->name, sizeof pp->name, "%s", name);
  QueryText(hwndDlg, ENT_SEND, pp->sendCommand, sizeof pp->sendCommand);
  QueryText(hwndDlg, ENT_RECEIVE, pp->receiveCommand, sizeof pp->receiveCommand);
  ExtParmCheck(pd->pr, pp);
  return TRUE;
}

static MRESULT EXPENTRY OptsDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const OPTIONS_DATA* pd;
  CHAR text[120];
  EXT_PARM defaults;
  USHORT cmd;

  switch (msg) {
    case WM_INITDLG:
      SetPointer(hwndDlg, PVOIDFROMMP(mp2));
      pd = (const OPTIONS_DATA*)PVOIDFROMMP(mp2);
      Say(text, sizeof text, "%s Options", ExtProtocolName(pd->pr, pd->pp));
      WinSetWindowText(hwndDlg, text);
      FixedText(pd->pr->sendOptions, pd->pr->filesOption, text, sizeof text);
      WinSetDlgItemText(hwndDlg, TXT_SEND_FIXED, text);
      FixedText(pd->pr->receiveOptions, NULL, text, sizeof text);
      WinSetDlgItemText(hwndDlg, TXT_RECEIVE_FIXED, text);
      ShowSettings(hwndDlg, pd, pd->pp);
      WinEnableWindow(WinWindowFromID(hwndDlg, ENT_NAME), pd->pr->fNamed);
      return (MRESULT)FALSE;
    case WM_COMMAND:
      pd = (const OPTIONS_DATA*)QueryPointer(hwndDlg);
      cmd = SHORT1FROMMP(mp1);
      if (cmd == BTN_DEFAULTS) {
        ExtParmDefaults(pd->pr, &defaults);
        ShowSettings(hwndDlg, pd, &defaults);
        return (MRESULT)0;
      }
      if (cmd == DID_OK && !TakeSettings(hwndDlg, pd)) return (MRESULT)0;
      WinDismissDlg(hwndDlg, cmd);
      return (MRESULT)0;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

ULONG RunOptionsDialog(PIP_SOCKET* pps, PIP_PLUG* ppp, const EXT_PROTOCOL* pr, PEXT_PARM pp) {
  OPTIONS_DATA data;
  HWND hwndDlg;
  ULONG rc;

  data.pr = pr;
  data.pp = pp;
  hwndDlg =
      WinLoadDlg(HWND_DESKTOP, pps->dlgHwndFrame, OptsDlgProc, ppp->hmPlugDll, DLG_OPTIONS, &data);
  if (hwndDlg == NULLHANDLE) return DID_ERROR;
  Center(pps->dlgHwndFrame, hwndDlg);
  rc = WinProcessDlg(hwndDlg);
  WinDestroyWindow(hwndDlg);
  return rc;
}
