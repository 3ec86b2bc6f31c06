/*
 * pip_windows.cpp - placement, the file dialog, window words and number fields for the plug-ins.
 *
 * A number field is the platform's entry field subclassed: its own procedure, kept in its
 * window word, runs behind a key check that refuses printable characters that are no part of
 * a number. The file dialog's control block is a local of each call.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <os2ext.h>

#include "pip_windows.h"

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

void SetPointer(HWND hwnd, PVOID p) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  WinSetWindowULong(hwnd, QWL_USER, (ULONG)(uintptr_t)p);
#else
  WinSetWindowPtr(hwnd, QWL_USER, p);
#endif
}

PVOID QueryPointer(HWND hwnd) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  return (PVOID)(uintptr_t)WinQueryWindowULong(hwnd, QWL_USER);
#else
  return WinQueryWindowPtr(hwnd, QWL_USER);
#endif
}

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

void FilterNumberField(HWND hwndDlg, ULONG id, BOOL decimals) {
  HWND hwndField = WinWindowFromID(hwndDlg, id);
  if (hwndField != NULLHANDLE)
    SetPointer(hwndField,
               (PVOID)WinSubclassWindow(hwndField, decimals ? DecimalNumberProc : WholeNumberProc));
}

/* One entry field: its limit and its text. */
void InitField(HWND hwndDlg, ULONG id, SHORT limit, PCSZ text) {
  WinSendDlgItemMsg(hwndDlg, id, EM_SETTEXTLIMIT, MPFROMSHORT(limit), 0);
  WinSetDlgItemText(hwndDlg, id, text);
}

void InitNumber(HWND hwndDlg, ULONG id, SHORT digits, ULONG value) {
  CHAR buf[12];
  snprintf(buf, sizeof buf, "%u", (unsigned)value);
  InitField(hwndDlg, id, digits, buf);
}

void SetCheck(HWND hwndDlg, ULONG id, BOOL on) {
  WinSendDlgItemMsg(hwndDlg, id, BM_SETCHECK, MPFROMSHORT(on ? 1 : 0), 0);
}

BOOL Checked(HWND hwndDlg, ULONG id) {
  return LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, 0, 0)) != 0;
}

ULONG QueryNumber(HWND hwndDlg, ULONG id, ULONG low, ULONG high, ULONG keep) {
  CHAR buf[12];
  ULONG value = keep;
  memset(buf, 0, sizeof buf);
  WinQueryDlgItemText(hwndDlg, id, sizeof buf, buf);
  NumberInRange(buf, low, high, FALSE, &value);
  return value;
}

void QueryText(HWND hwndDlg, ULONG id, CHAR* text, ULONG cb) {
  memset(text, 0, cb);
  WinQueryDlgItemText(hwndDlg, id, (LONG)cb, text);
  text[cb - 1] = '\0';
}

void ShortName(PCSZ path, ULONG width, CHAR* shown) {
  CHAR user[4096];
  PCSZ name = Os2PathToUser(path, user, sizeof user) == NO_ERROR ? user : path;
  size_t len = strlen(name);
  PCSZ tail;
  if (len <= width) {
    memcpy(shown, name, len + 1);
    return;
  }
  tail = name + len - (width > 3 ? width - 3 : 0);
  while ((*tail & 0xC0) == 0x80) tail++;
  snprintf(shown, width + 1, "...%s", tail);
}
