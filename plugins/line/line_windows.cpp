/*
 * line_windows.cpp - placement, the file choice, the options dialog and the transfer window.
 *
 * Dialog procedures handle only their own messages and leave the rest to the platform's
 * default procedure; the options dialog's number fields refuse keys that are no part of a
 * number, so a typed or scripted value is the number stored, or refused. A pointer a dialog needs
 * (the settings copy, the pause flag) travels as the create parameter and lives in the dialog's
 * window word, which is pointer-sized on the 64-bit build. The file dialog's control block is a
 * local of each call, so nothing here keeps state between calls.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <os2ext.h>

#include "line_windows.h"
#include "pipline.h"

#define FILE_FIELD_LEN 42 /* characters the transfer window's file field shows */

void Center(HWND hwndRef, HWND hwndCentr) {
  SWP swp;
  RECTL rcl;
  LONG x, y;

  if (hwndRef == NULLHANDLE) hwndRef = HWND_DESKTOP;
  if (!WinQueryWindowPos(hwndRef, &swp)) {
    hwndRef = HWND_DESKTOP; /* the reference is gone: centre on the screen */
    if (!WinQueryWindowPos(hwndRef, &swp)) return;
  }
  if (!WinQueryWindowRect(hwndCentr, &rcl)) return;
  x = swp.cx > rcl.xRight ? (swp.cx - rcl.xRight) / 2 : 0;
  y = swp.cy > rcl.yTop ? (swp.cy - rcl.yTop) / 2 : swp.cy - rcl.yTop;
  if (!WinIsChild(hwndCentr, hwndRef)) {
    x += swp.x;
    y += swp.y;
  }
  WinSetWindowPos(hwndCentr, NULLHANDLE, x, y, 0, 0, SWP_MOVE | SWP_SHOW);
}

/* The dialog's starting name: an absolute name (a backslash first, or a colon second) as it
 * is, anything else joined to the current directory; FALSE when it does not fit. */
static BOOL BuildStartName(PCSZ path, CHAR full[CCHMAXPATH]) {
  size_t len = strlen(path);
  size_t dirlen;

  if (path[0] == '\\' || (path[0] != '\0' && path[1] == ':')) {
    if (len >= CCHMAXPATH) return FALSE;
    memcpy(full, path, len + 1);
    return TRUE;
  }
  if (DosQueryPathInfo(".", FIL_QUERYFULLNAME, full, CCHMAXPATH) != NO_ERROR) return FALSE;
  dirlen = strlen(full);
  if (dirlen + 1 + len >= CCHMAXPATH) return FALSE;
  full[dirlen] = '\\';
  memcpy(full + dirlen + 1, path, len + 1);
  return TRUE;
}

BOOL AskFilename(PCSZ title, PCSZ start, CHAR chosen[CCHMAXPATH]) {
  FILEDLG fdlg;
  FILESTATUS3 fs3;
  size_t len;

  memset(&fdlg, 0, sizeof fdlg);
  fdlg.cbSize = sizeof(FILEDLG);
  fdlg.fl = FDS_OPEN_DIALOG | FDS_CENTER;
  fdlg.pszTitle = (PSZ)title;
  if (!BuildStartName(start, fdlg.szFullFile)) fdlg.szFullFile[0] = '\0';
  /* A folder is opened with every file in it shown. */
  if (fdlg.szFullFile[0] != '\0' &&
      DosQueryPathInfo(fdlg.szFullFile, FIL_STANDARD, &fs3, sizeof fs3) == NO_ERROR &&
      (fs3.attrFile & FILE_DIRECTORY)) {
    len = strlen(fdlg.szFullFile);
    if (len + 2 < CCHMAXPATH)
      memcpy(fdlg.szFullFile + len, "\\*", 3);
    else
      fdlg.szFullFile[0] = '\0';
  }
  if (WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fdlg) == NULLHANDLE || fdlg.lReturn != DID_OK)
    return FALSE;
  memcpy(chosen, fdlg.szFullFile, CCHMAXPATH);
  chosen[CCHMAXPATH - 1] = '\0';
  return TRUE;
}

static void SetPointer(HWND hwnd, PVOID p) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  WinSetWindowULong(hwnd, QWL_USER, (ULONG)(uintptr_t)p);
#else
  WinSetWindowPtr(hwnd, QWL_USER, p);
#endif
}

static PVOID QueryPointer(HWND hwnd) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  return (PVOID)(uintptr_t)WinQueryWindowULong(hwnd, QWL_USER);
#else
  return WinQueryWindowPtr(hwnd, QWL_USER);
#endif
}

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

static PCSZ SkipBlanks(PCSZ p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

/* Reads the digits at p into *value, which stops growing once past high, so no count of
 * digits overflows it; sets *digits when there was one. Returns what follows them. */
static PCSZ ReadDigits(PCSZ p, ULONG high, ULONG* value, BOOL* digits) {
  for (; *p >= '0' && *p <= '9'; p++) {
    *digits = TRUE;
    if (*value <= high) *value = *value * 10 + (ULONG)(*p - '0');
  }
  return p;
}

BOOL NumberInRange(PCSZ text, ULONG low, ULONG high, BOOL decimals, ULONG* value) {
  ULONG whole = 0, fraction = 0;
  BOOL digits = FALSE;
  PCSZ p = ReadDigits(SkipBlanks(text), high, &whole, &digits);
  if (decimals && *p == '.') p = ReadDigits(p + 1, 0, &fraction, &digits);
  if (!digits || *SkipBlanks(p) != '\0' || whole < low || whole > high) return FALSE;
  *value = whole;
  return TRUE;
}

/* A key a number field refuses: a printable character that is no digit (nor, in a field that
 * takes decimals, a '.'), so what OK stores is the number the field shows. Editing and
 * navigation keys, Tab, Enter and Esc pass, as does text the program sets itself. */
static BOOL RefusedKey(MPARAM mp1, MPARAM mp2, BOOL decimals) {
  USHORT fs = SHORT1FROMMP(mp1);
  USHORT ch = SHORT1FROMMP(mp2);
  if (!(fs & KC_CHAR) || (fs & (KC_KEYUP | KC_CTRL | KC_ALT)) || ch < ' ' || ch == 0x7F)
    return FALSE;
  return !(ch >= '0' && ch <= '9') && !(decimals && ch == '.');
}

/* The field's own procedure, kept in its window word, behind the key check. */
static MRESULT NumberField(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, BOOL decimals) {
  PFNWP pfnField = (PFNWP)QueryPointer(hwnd);
  if (msg == WM_CHAR && RefusedKey(mp1, mp2, decimals)) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return (MRESULT)TRUE;
  }
  if (pfnField == NULL) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  return pfnField(hwnd, msg, mp1, mp2);
}

static MRESULT EXPENTRY WholeNumberProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return NumberField(hwnd, msg, mp1, mp2, FALSE);
}

static MRESULT EXPENTRY DecimalNumberProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return NumberField(hwnd, msg, mp1, mp2, TRUE);
}

static void FilterField(HWND hwndDlg, ULONG id, PFNWP pfnFilter) {
  HWND hwndField = WinWindowFromID(hwndDlg, id);
  if (hwndField != NULLHANDLE)
    SetPointer(hwndField, (PVOID)WinSubclassWindow(hwndField, pfnFilter));
}

/* One entry field: its limit and its text. */
static void InitField(HWND hwndDlg, ULONG id, SHORT limit, PCSZ text) {
  WinSendDlgItemMsg(hwndDlg, id, EM_SETTEXTLIMIT, MPFROMSHORT(limit), 0);
  WinSetDlgItemText(hwndDlg, id, text);
}

static void InitNumber(HWND hwndDlg, ULONG id, SHORT digits, ULONG value) {
  CHAR buf[12];
  snprintf(buf, sizeof buf, "%u", (unsigned)value);
  InitField(hwndDlg, id, digits, buf);
}

static void SetCheck(HWND hwndDlg, ULONG id, BOOL on) {
  WinSendDlgItemMsg(hwndDlg, id, BM_SETCHECK, MPFROMSHORT(on ? 1 : 0), 0);
}

static BOOL Checked(HWND hwndDlg, ULONG id) {
  return LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, 0, 0)) != 0;
}

/* The whole number a checked field holds (CheckNumbers has refused any other text). */
static ULONG QueryNumber(HWND hwndDlg, ULONG id, ULONG low, ULONG high, ULONG keep) {
  CHAR buf[12];
  ULONG value = keep;
  memset(buf, 0, sizeof buf);
  WinQueryDlgItemText(hwndDlg, id, sizeof buf, buf);
  NumberInRange(buf, low, high, FALSE, &value);
  return value;
}

static void QueryText(HWND hwndDlg, ULONG id, CHAR* text, ULONG cb) {
  memset(text, 0, cb);
  WinQueryDlgItemText(hwndDlg, id, (LONG)cb, text);
  text[cb - 1] = '\0';
}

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
      FilterField(hwndDlg, ENT_CHAR_PAUSE, DecimalNumberProc);
      FilterField(hwndDlg, ENT_LINE_PAUSE, WholeNumberProc);
      FilterField(hwndDlg, ENT_WINDOW, WholeNumberProc);
      FilterField(hwndDlg, ENT_TIME_LIMIT, WholeNumberProc);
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

/* The file's name as its field can show it: the Linux name the person knows (the platform's
 * where it has none), and a long one keeps its end, where the name is, cut between UTF-8
 * characters. */
static void ShortName(PCSZ path, CHAR shown[FILE_FIELD_LEN + 1]) {
  CHAR user[4096];
  PCSZ name = Os2PathToUser(path, user, sizeof user) == NO_ERROR ? user : path;
  size_t len = strlen(name);
  PCSZ tail;
  if (len <= FILE_FIELD_LEN) {
    memcpy(shown, name, len + 1);
    return;
  }
  tail = name + len - (FILE_FIELD_LEN - 3);
  while ((*tail & 0xC0) == 0x80) tail++;
  snprintf(shown, FILE_FIELD_LEN + 1, "...%s", tail);
}

HWND OpenTransferWindow(PIP_SOCKET* pps, PIP_PLUG* ppp, PCSZ path, BOOL* pPaused) {
  CHAR shown[FILE_FIELD_LEN + 1];
  HWND hwnd = WinLoadDlg(HWND_DESKTOP, pps->dlgHwndFrame, TransDlgProc, ppp->hmPlugDll,
                         DLG_TRANSFER, pPaused);
  if (hwnd == NULLHANDLE) return NULLHANDLE;
  ShortName(path, shown);
  WinSetDlgItemText(hwnd, TXT_FILE, shown);
  Center(pps->dlgHwndFrame, hwnd);
  return hwnd;
}
