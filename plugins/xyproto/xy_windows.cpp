/*
 * xy_windows.cpp - the options dialog and the name dialog.
 *
 * The dialog procedures handle only their own messages and leave the rest to the platform's
 * default procedure. The settings copy travels as the create parameter and lives in the
 * dialog's window word; the kind of plug-in (its variants, its title) travels beside it.
 */
#include <stdio.h>
#include <string.h>

#include "pip_windows.h"
#include "xy_ids.h"
#include "xy_windows.h"

// Runs two modal dialogs: one edits a settings block in place, the other asks for a file name.
// Each runner loads its dialog with a pointer to the caller's data, and the dialog procedure gets
// that pointer back from the window when OK is pressed. The pointer may refer to the runner's own
// stack, which stays valid because the runner returns only after the dialog has ended. On OK every
// number is checked before the first is stored, so a refused entry or a cancel leaves the settings
// block as it was.
typedef struct _XY_DIALOG {
  const XY_KIND* pk;
  PXY_PARM pp;
} XY_DIALOG;

// Indexed by variant number, so the order here must follow the variants' values.
static const ULONG kVariantButtons[XY_VARIANTS] = {RAD_XY_CHECKSUM, RAD_XY_CRC, RAD_XY_1K,
                                                   RAD_XY_YMODEM, RAD_XY_YMODEM_G};

typedef struct _NUMBER_FIELD {
  ULONG id, label, low, high;
  PCSZ unit;
} NUMBER_FIELD;

// Drives the input filter and the range check only; ShowSettings and TakeSettings name each field
// themselves, so a new number must be added there too.
static const NUMBER_FIELD kNumbers[] = {
    {ENT_XY_START_WAIT, TXT_XY_START_WAIT, XY_MIN_START_WAIT, XY_MAX_START_WAIT, " s"},
    {ENT_XY_BLOCK_WAIT, TXT_XY_BLOCK_WAIT, XY_MIN_BLOCK_WAIT, XY_MAX_BLOCK_WAIT, " s"},
    {ENT_XY_CHAR_WAIT, TXT_XY_CHAR_WAIT, XY_MIN_CHAR_WAIT, XY_MAX_CHAR_WAIT, " ms"},
    {ENT_XY_RETRIES, TXT_XY_RETRIES, XY_MIN_RETRIES, XY_MAX_RETRIES, ""},
};

// The variant indexes the button table directly, so the block must already hold a valid one, as
// XyParmCheck leaves it. The widths 3, 2, 4 and 2 are the digit counts of the maxima 999, 99, 9999
// and 99.
static void ShowSettings(HWND hwndDlg, const XY_PARM* pp) {
  SetCheck(hwndDlg, kVariantButtons[pp->variant], TRUE);
  InitNumber(hwndDlg, ENT_XY_START_WAIT, 3, pp->start_wait);
  InitNumber(hwndDlg, ENT_XY_BLOCK_WAIT, 2, pp->block_wait);
  InitNumber(hwndDlg, ENT_XY_CHAR_WAIT, 4, pp->char_wait);
  InitNumber(hwndDlg, ENT_XY_RETRIES, 2, pp->retries);
  if (WinWindowFromID(hwndDlg, CHK_XY_CUT_SUB) != NULLHANDLE)
    SetCheck(hwndDlg, CHK_XY_CUT_SUB, pp->cut_sub);
}

static void TakeSettings(HWND hwndDlg, const XY_KIND* pk, PXY_PARM pp) {
  // Asks only for the buttons of this plug-in's variants; if none is checked, the old variant
  // stays.
  for (ULONG v = pk->first; v <= pk->last; v++)
    if (Checked(hwndDlg, kVariantButtons[v])) pp->variant = v;
  pp->start_wait =
      QueryNumber(hwndDlg, ENT_XY_START_WAIT, XY_MIN_START_WAIT, XY_MAX_START_WAIT, pp->start_wait);
  pp->block_wait =
      QueryNumber(hwndDlg, ENT_XY_BLOCK_WAIT, XY_MIN_BLOCK_WAIT, XY_MAX_BLOCK_WAIT, pp->block_wait);
  pp->char_wait =
      QueryNumber(hwndDlg, ENT_XY_CHAR_WAIT, XY_MIN_CHAR_WAIT, XY_MAX_CHAR_WAIT, pp->char_wait);
  pp->retries = QueryNumber(hwndDlg, ENT_XY_RETRIES, XY_MIN_RETRIES, XY_MAX_RETRIES, pp->retries);
  if (WinWindowFromID(hwndDlg, CHK_XY_CUT_SUB) != NULLHANDLE)
    pp->cut_sub = Checked(hwndDlg, CHK_XY_CUT_SUB);
  XyParmCheck(pk, pp);
}

/* The first number field out of its range is named with the range, and gets the focus. */
static BOOL CheckNumbers(HWND hwndDlg, const XY_KIND* pk) {
  CHAR text[16], label[40], message[120];
  ULONG value;
  for (ULONG i = 0; i < sizeof kNumbers / sizeof kNumbers[0]; i++) {
    const NUMBER_FIELD* pn = &kNumbers[i];
    QueryText(hwndDlg, pn->id, text, sizeof text);
    // Only the verdict counts here; TakeSettings reads the fields again once all have passed.
    if (NumberInRange(text, pn->low, pn->high, FALSE, &value)) continue;
    QueryText(hwndDlg, pn->label, label, sizeof label);
    // The unit brings its own leading space, so the block wait ends in "1 to 99 s" and the
    // retries, with an empty unit, in "1 to 99".
    snprintf(message, sizeof message, "%s must be %lu to %lu%s", label, (unsigned long)pn->low,
             (unsigned long)pn->high, pn->unit);
    WinMessageBox(HWND_DESKTOP, hwndDlg, message, pk->pszTitle, 0, MB_OK | MB_ERROR | MB_MOVEABLE);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, pn->id));
    return FALSE;
  }
  return TRUE;
}

static MRESULT EXPENTRY OptionsProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  XY_DIALOG* pd;
  USHORT cmd;
  switch (msg) {
    case WM_INITDLG:
      pd = (XY_DIALOG*)PVOIDFROMMP(mp2);
      SetPointer(hwndDlg, pd);
      for (ULONG i = 0; i < sizeof kNumbers / sizeof kNumbers[0]; i++)
        FilterNumberField(hwndDlg, kNumbers[i].id, FALSE);
      ShowSettings(hwndDlg, pd->pp);
      // FALSE tells Presentation Manager that the focus was not moved, so it sets the default one.
      return (MRESULT)FALSE;
    case WM_COMMAND:
      cmd = SHORT1FROMMP(mp1);
      pd = (XY_DIALOG*)QueryPointer(hwndDlg);
      if (cmd == DID_OK) {
        if (!CheckNumbers(hwndDlg, pd->pk)) return (MRESULT)0;
        TakeSettings(hwndDlg, pd->pk, pd->pp);
      }
      // The command becomes the result of WinProcessDlg.
      WinDismissDlg(hwndDlg, cmd);
      return (MRESULT)0;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

ULONG XyRunOptionsDialog(PIP_SOCKET* pps, PIP_PLUG* ppp, const XY_KIND* pk, PXY_PARM pp) {
  XY_DIALOG dialog = {pk, pp};
  HWND hwndDlg = WinLoadDlg(HWND_DESKTOP, pps->dlgHwndFrame, OptionsProc, ppp->hmPlugDll,
                            DLG_XY_OPTIONS, &dialog);
  if (hwndDlg == NULLHANDLE) return DID_ERROR;
  Center(pps->dlgHwndFrame, hwndDlg);
  ULONG rc = WinProcessDlg(hwndDlg);
  // Dismissing a dialog only hides it and ends its message loop; the window itself must still be
  // destroyed.
  WinDestroyWindow(hwndDlg);
  return rc;
}

static MRESULT EXPENTRY NameProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  CHAR* name;
  switch (msg) {
    case WM_INITDLG:
      SetPointer(hwndDlg, PVOIDFROMMP(mp2));
      InitField(hwndDlg, ENT_XY_NAME, CCHMAXPATH - 1, "");
      return (MRESULT)FALSE;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK) {
        name = (CHAR*)QueryPointer(hwndDlg);
        // Writes straight into the caller's buffer, so a blank entry that was refused can still be
        // there after a cancel.
        QueryText(hwndDlg, ENT_XY_NAME, name, CCHMAXPATH);
        // For three spaces strspn gives 3 and name[3] is the terminator, so the entry is refused;
        // " a" passes with its space kept.
        if (name[strspn(name, " ")] == '\0') return (MRESULT)0; /* no name: stay open */
      }
      WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
      return (MRESULT)0;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

BOOL XyAskReceiveName(PIP_SOCKET* pps, PIP_PLUG* ppp, CHAR name[CCHMAXPATH]) {
  name[0] = '\0';
  HWND hwndDlg =
      WinLoadDlg(HWND_DESKTOP, pps->dlgHwndFrame, NameProc, ppp->hmPlugDll, DLG_XY_NAME, name);
  if (hwndDlg == NULLHANDLE) return FALSE;
  Center(pps->dlgHwndFrame, hwndDlg);
  ULONG rc = WinProcessDlg(hwndDlg);
  WinDestroyWindow(hwndDlg);
  // The result must be tested as well as the text, since after a cancel the buffer may hold
  // refused spaces.
  return rc == DID_OK && name[0] != '\0';
}
