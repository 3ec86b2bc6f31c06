/*
 * line_windows.cpp - the options dialog and the transfer window.
 *
 * Dialog procedures handle only their own messages and leave the rest to the platform's
 * default procedure; the options dialog's number fields refuse keys that are no part of a
 * number, so a typed or scripted value is the number stored, or refused. A pointer a dialog needs
 * (the settings copy, the pause flag) travels as the create parameter and lives in the dialog's
 * window word. Nothing here keeps state between calls.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <os2ext.h>

#include "line_windows.h"
#include "pip_windows.h"
#include "pipline.h"

#define FILE_FIELD_LEN 42 /* characters the transfer window's file field shows */

/* A number field, the label that names it and the values it takes. The pause after each
 * character takes up to three decimals; its range is that of the whole milliseconds. */
typedef struct _NUMBER_RANGE {
  ULONG id;
  ULONG label;
  ULONG low;
  ULONG high;
  BOOL decimals;
  PCSZ unit; /* after the range in the message: " ms" or "" */
} NUMBER_RANGE;

/* In dialog order, so the first field refused is the first a person meets. */
static const NUMBER_RANGE kNumberRanges[] = {
    {ENT_CHAR_PAUSE, TXT_CHAR_PAUSE, 0, MAX_PAUSE, TRUE, " ms"},
    {ENT_LINE_PAUSE, TXT_LINE_PAUSE, 0, MAX_PAUSE, FALSE, " ms"},
    {ENT_WINDOW, TXT_WINDOW, 1, MAX_WINDOW, FALSE, ""},
    {ENT_TIME_LIMIT, TXT_TIME_LIMIT, MIN_TIME_LIMIT, MAX_TIME_LIMIT, FALSE, " ms"},
};

static void ShowSettings(HWND hwndDlg, const LINE_PARM* pp) {
  CHAR pause[PAUSE_TEXT_LEN];
  PauseText(pp->char_pause, pp->char_pause_us, pause);
  InitField(hwndDlg, ENT_CHAR_PAUSE, PAUSE_TEXT_LEN - 1, pause);
  InitNumber(hwndDlg, ENT_LINE_PAUSE, 4, pp->line_pause);
  SetCheck(hwndDlg,
           pp->line_end == LINE_END_LF     ? RAD_LF
           : pp->line_end == LINE_END_CRLF ? RAD_CRLF
                                           : RAD_CR,
           TRUE);
  SetCheck(hwndDlg, CHK_WAIT_ECHO, (pp->wait & WAIT_ECHO) != 0);
  InitNumber(hwndDlg, ENT_WINDOW, 2, pp->window);
  SetCheck(hwndDlg, CHK_VERIFY, pp->verify);
  SetCheck(hwndDlg, CHK_WAIT_PROMPT, (pp->wait & WAIT_PROMPT) != 0);
  InitField(hwndDlg, ENT_PROMPT, PROMPT_LEN - 1, pp->prompt);
  InitNumber(hwndDlg, ENT_TIME_LIMIT, 5, pp->time_limit);
  SetCheck(hwndDlg, pp->on_time_out == TIME_OUT_STOP ? RAD_STOP : RAD_GO_ON, TRUE);
  InitField(hwndDlg, ENT_BEFORE, SEND_TEXT_LEN - 1, pp->before);
  InitField(hwndDlg, ENT_AFTER, SEND_TEXT_LEN - 1, pp->after);
  SetCheck(hwndDlg, CHK_SEND_BLANKS, pp->send_blanks);
  SetCheck(hwndDlg, CHK_SHOW_ECHO, pp->show_echo);
}

static void TakeSettings(HWND hwndDlg, PLINE_PARM pp) {
  CHAR pause[PAUSE_TEXT_LEN];
  QueryText(hwndDlg, ENT_CHAR_PAUSE, pause, sizeof pause);
  PauseFromText(pause, &pp->char_pause, &pp->char_pause_us); /* no digits: as it was */
  pp->line_pause = QueryNumber(hwndDlg, ENT_LINE_PAUSE, 0, MAX_PAUSE, pp->line_pause);
  if (Checked(hwndDlg, RAD_LF))
    pp->line_end = LINE_END_LF;
  else if (Checked(hwndDlg, RAD_CRLF))
    pp->line_end = LINE_END_CRLF;
  else
    pp->line_end = LINE_END_CR;
  pp->wait = (Checked(hwndDlg, CHK_WAIT_ECHO) ? WAIT_ECHO : 0) |
             (Checked(hwndDlg, CHK_WAIT_PROMPT) ? WAIT_PROMPT : 0);
  pp->window = QueryNumber(hwndDlg, ENT_WINDOW, 1, MAX_WINDOW, pp->window);
  pp->verify = Checked(hwndDlg, CHK_VERIFY);
  QueryText(hwndDlg, ENT_PROMPT, pp->prompt, sizeof pp->prompt);
  pp->time_limit =
      QueryNumber(hwndDlg, ENT_TIME_LIMIT, MIN_TIME_LIMIT, MAX_TIME_LIMIT, pp->time_limit);
  pp->on_time_out = Checked(hwndDlg, RAD_STOP) ? TIME_OUT_STOP : TIME_OUT_GO_ON;
  QueryText(hwndDlg, ENT_BEFORE, pp->before, sizeof pp->before);
  QueryText(hwndDlg, ENT_AFTER, pp->after, sizeof pp->after);
  pp->send_blanks = Checked(hwndDlg, CHK_SEND_BLANKS);
  pp->show_echo = Checked(hwndDlg, CHK_SHOW_ECHO);
  LineParmCheck(pp);
}

/* Every number field against its range; the first that holds no number in it is named, with
 * the range, in a message box over the dialog, and gets the focus with its text selected, so
 * the person can type the value anew. FALSE then: the dialog stays open, nothing is taken. */
static BOOL CheckNumbers(HWND hwndDlg) {
  CHAR text[PAUSE_TEXT_LEN + 4], label[40], message[120];
  ULONG i, value;

  for (i = 0; i < sizeof kNumberRanges / sizeof kNumberRanges[0]; i++) {
    const NUMBER_RANGE* pr = &kNumberRanges[i];
    QueryText(hwndDlg, pr->id, text, sizeof text);
    if (NumberInRange(text, pr->low, pr->high, pr->decimals, &value)) continue;
    QueryText(hwndDlg, pr->label, label, sizeof label);
    snprintf(message, sizeof message, "%s must be %u to %u%s%s", label, (unsigned)pr->low,
             (unsigned)pr->high, pr->decimals ? ".999" : "", pr->unit);
    WinMessageBox(HWND_DESKTOP, hwndDlg, message, "Line Upload Options", 0,
                  MB_OK | MB_ERROR | MB_MOVEABLE);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, pr->id));
    return FALSE;
  }
  return TRUE;
}

static MRESULT EXPENTRY OptsDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  USHORT cmd;

  switch (msg) {
    case WM_INITDLG:
      SetPointer(hwndDlg, PVOIDFROMMP(mp2));
      FilterNumberField(hwndDlg, ENT_CHAR_PAUSE, TRUE);
      FilterNumberField(hwndDlg, ENT_LINE_PAUSE, FALSE);
      FilterNumberField(hwndDlg, ENT_WINDOW, FALSE);
      FilterNumberField(hwndDlg, ENT_TIME_LIMIT, FALSE);
      ShowSettings(hwndDlg, (const LINE_PARM*)PVOIDFROMMP(mp2));
      return (MRESULT)FALSE;
    case WM_COMMAND:
      cmd = SHORT1FROMMP(mp1);
      if (cmd == DID_OK) {
        if (!CheckNumbers(hwndDlg)) return (MRESULT)0;
        TakeSettings(hwndDlg, (PLINE_PARM)QueryPointer(hwndDlg));
      }
      WinDismissDlg(hwndDlg, cmd);
      return (MRESULT)0;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

ULONG RunOptionsDialog(PIP_SOCKET* pps, PIP_PLUG* ppp, PLINE_PARM pp) {
  HWND hwndDlg;
  ULONG rc;

  hwndDlg =
      WinLoadDlg(HWND_DESKTOP, pps->dlgHwndFrame, OptsDlgProc, ppp->hmPlugDll, DLG_OPTIONS, pp);
  if (hwndDlg == NULLHANDLE) return DID_ERROR;
  Center(pps->dlgHwndFrame, hwndDlg);
  rc = WinProcessDlg(hwndDlg);
  WinDestroyWindow(hwndDlg);
  return rc;
}

/* Pause/Resume toggles the upload's flag and says what a press would do next; Cancel destroys
 * the window. */
static MRESULT EXPENTRY TransDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  BOOL* pPaused;

  switch (msg) {
    case WM_INITDLG:
      SetPointer(hwndDlg, PVOIDFROMMP(mp2));
      return (MRESULT)FALSE;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_CANCEL) {
        WinDestroyWindow(hwndDlg);
        return (MRESULT)TRUE;
      }
      if (SHORT1FROMMP(mp1) == BTN_PAUSE) {
        pPaused = (BOOL*)QueryPointer(hwndDlg);
        if (pPaused != NULL) {
          *pPaused = !*pPaused;
          WinSetDlgItemText(hwndDlg, BTN_PAUSE, *pPaused ? "Resume" : "Pause");
        }
        return (MRESULT)TRUE;
      }
      return (MRESULT)FALSE; /* no other command closes the window */
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

HWND OpenTransferWindow(PIP_SOCKET* pps, PIP_PLUG* ppp, PCSZ path, BOOL* pPaused) {
  CHAR shown[FILE_FIELD_LEN + 1];
  HWND hwnd = WinLoadDlg(HWND_DESKTOP, pps->dlgHwndFrame, TransDlgProc, ppp->hmPlugDll,
                         DLG_TRANSFER, pPaused);
  if (hwnd == NULLHANDLE) return NULLHANDLE;
  ShortName(path, FILE_FIELD_LEN, shown);
  WinSetDlgItemText(hwnd, TXT_FILE, shown);
  Center(pps->dlgHwndFrame, hwnd);
  return hwnd;
}
