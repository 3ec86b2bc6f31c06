/*
 * pipascii.cpp - the ASCII upload plug-in: types a text file into the remote side.
 *
 * The host calls the seven exported entry points with its PIP_SOCKET and this plug-in's
 * PIP_PLUG. All lasting state is the settings block TRANSFER_PARM hanging from PlugPrivate
 * between pipInit and pipCleanup; the library keeps nothing of its own from call to call.
 * Every entry point but pipReceive and pipCustom first checks the host's interface version and
 * returns 1, having changed nothing, when it does not serve it. No failure is shown or logged:
 * the result code is the only report.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pip.h"
#include "pipascii.h"

/* The settings block, stored in the profile exactly as it lies in memory (12 bytes). */
typedef struct _TRANSFER_PARM {
  LONG delay;       /* milliseconds to wait after each character sent */
  BOOL show_echo;   /* copy received characters to the terminal screen during an upload */
  CHAR entrybuf[4]; /* spare; travels only inside the stored image */
} TRANSFER_PARM, *PTRANSFER_PARM;

static_assert(sizeof(TRANSFER_PARM) == 12, "the stored settings block is 12 bytes");

#define PRF_APPNAME "Mirravane PIPs"
#define PRF_KEYNAME "Ascii by T.Wendlow"

#define DEFAULT_DELAY 20
#define DEFAULT_SHOW_ECHO 1
#define MAX_DELAY 999 /* the options dialog shows three digits */

static PSZ AskFilename(PSZ title, PSZ path);
static void Center(HWND hwndRef, HWND hwndCentr);
static MRESULT EXPENTRY OptsDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
static MRESULT EXPENTRY TransDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

static BOOL VersionServed(PIP_SOCKET* pps) {
  return (pps->PipVersion & PIP_VERSION_MASK) == PIP_VERSION;
}

/* Overlays the defaults with what the profile holds, byte for byte from the start of the
 * block. A missing, short or unreadable entry leaves the rest of the defaults in place. */
static void LoadSettings(PTRANSFER_PARM ptp) {
  ULONG cb = sizeof(TRANSFER_PARM);
  PrfQueryProfileData(HINI_USERPROFILE, PRF_APPNAME, PRF_KEYNAME, ptp, &cb);
}

extern "C" PIP_EXPORT LONG APIENTRY pipIntro(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  static const CHAR autoUpload[] = {(CHAR)0xFE, (CHAR)0xFF, 'U', 'P', 0};

  if (!VersionServed(pps)) return 1;
  memcpy(ppp->PlugAutoUpload, autoUpload, sizeof autoUpload);
  strcpy(ppp->PlugName, "ASCII");
  strcpy(ppp->PlugDescription, "Upload of ASCII files");
  ppp->PlugType = 1;
  ppp->PlugBits = 0x4431;
  strcpy(ppp->PlugCustomButton, "Hello");
  ppp->PlugPipVersion = PIP_VERSION;
  return 0;
}

extern "C" PIP_EXPORT LONG APIENTRY pipInit(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  PTRANSFER_PARM ptp;

  if (!VersionServed(pps)) return 1;
  ptp = (PTRANSFER_PARM)calloc(1, sizeof(TRANSFER_PARM));
  ppp->PlugPrivate = ptp;
  if (ptp == NULL) return 1;
  ptp->delay = DEFAULT_DELAY;
  ptp->show_echo = DEFAULT_SHOW_ECHO;
  LoadSettings(ptp);
  return 0;
}

/* Runs the options dialog modally on the settings block; OK writes the block to the profile. */
extern "C" PIP_EXPORT LONG APIENTRY pipSetup(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  HWND hwndDlg;
  ULONG rc;

  if (!VersionServed(pps)) return 1;
  if (ppp->PlugPrivate == NULL || pps->hab == 0) return 1;
  hwndDlg = WinLoadDlg(HWND_DESKTOP, pps->dlgHwndFrame, OptsDlgProc, ppp->hmPlugDll, DLG_OPTIONS,
                       ppp->PlugPrivate);
  /* A dialog that never showed is not a setup that ended. */
  if (hwndDlg == NULLHANDLE) return 1;
  Center(pps->dlgHwndFrame, hwndDlg);
  WinSetOwner(hwndDlg, pps->dlgHwndFrame);
  rc = WinProcessDlg(hwndDlg);
  WinDestroyWindow(hwndDlg);
  if (rc == DID_OK)
    PrfWriteProfileData(HINI_USERPROFILE, PRF_APPNAME, PRF_KEYNAME, ppp->PlugPrivate,
                        sizeof(TRANSFER_PARM));
  return 0;
}

/* Copies at most CCHMAXPATH - 1 characters and always terminates, even when the source field
 * carries no terminator of its own. */
static void CopyPath(PSZ dest, const CHAR* src) {
  ULONG i;
  for (i = 0; i < CCHMAXPATH - 1 && src[i] != '\0'; i++) dest[i] = src[i];
  dest[i] = '\0';
}

/* Uploads one file: each byte read goes out as typed (line feed as carriage return), followed
 * by the configured pause; the transfer window shows the count and its Cancel stops the loop.
 * The settings block is read afresh for every byte. */
extern "C" PIP_EXPORT LONG APIENTRY pipSend(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path,
                                            PSZ* multipath) {
  CHAR inpath[CCHMAXPATH];
  HWND hwndTransfer;
  LONG rc = 1;
  PTRANSFER_PARM ptp = (PTRANSFER_PARM)ppp->PlugPrivate;
  FILE* f;
  LONG cnt;
  CHAR buf[80];
  LONG c;

  memset(inpath, 0, sizeof inpath);
  if (!VersionServed(pps)) return 1;
  if (ptp == NULL) return rc;
  if (multipath != NULL) return rc;
  if (path == NULL && pps->hab == 0) return rc;

  if (path == NULL) {
    CopyPath(inpath, pps->szUploadDir);
    path = AskFilename((PSZ) "File to send", inpath);
    if (path == NULL) return 1;
  }

  cnt = 0;
  hwndTransfer =
      WinLoadDlg(HWND_DESKTOP, pps->dlgHwndFrame, TransDlgProc, ppp->hmPlugDll, DLG_TRANSFER, NULL);
  /* Without its window the upload could not be cancelled or watched; it does not start. */
  if (hwndTransfer == NULLHANDLE) return 1;
  Center(pps->dlgHwndFrame, hwndTransfer);
  WinSetDlgItemText(hwndTransfer, TXT_FILENAME, path);

  f = pps->fopen(path, "r", 0);
  if (f != NULL) {
    cnt = 0;
    for (;;) {
      if (feof(f)) break;
      pps->CoreLoop();
      c = pps->fgetc(f);
      if (c == EOF) break;
      /* Cancel destroys the window; the byte read in that pass is not sent. */
      if (!WinIsWindow(pps->hab, hwndTransfer) ||
          WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER) == NULLHANDLE) {
        hwndTransfer = NULLHANDLE;
        break;
      }
      if (c == '\n') c = '\r';
      pps->ioSerPutChar((CHAR)c);
      /* A negative delay is no wait; it must not become a huge unsigned one. */
      DosSleep(ptp->delay > 0 ? (ULONG)ptp->delay : 0);
      snprintf(buf, sizeof buf, "%d", (int)cnt);
      WinSetDlgItemText(hwndTransfer, TXT_COUNT, buf);
      if (ptp->show_echo) {
        while (pps->ioSerQueryAvail() > 0) {
          c = pps->ioSerGetChar();
          if (c != 256) pps->ioConPutChar((CHAR)c);
        }
      }
      cnt = (LONG)((ULONG)cnt + 1);
    }
    pps->fclose(f);
    rc = 0;
  }
  if (hwndTransfer != NULLHANDLE) WinDestroyWindow(hwndTransfer);
  return rc;
}

extern "C" PIP_EXPORT LONG APIENTRY pipReceive(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path,
                                               PSZ* multipath) {
  (void)pps;
  (void)ppp;
  (void)path;
  (void)multipath;
  return 1; /* this protocol only uploads */
}

extern "C" PIP_EXPORT LONG APIENTRY pipCleanup(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  if (!VersionServed(pps) || ppp->PlugPrivate == NULL) return 1;
  free(ppp->PlugPrivate);
  ppp->PlugPrivate = NULL;
  return 0;
}

extern "C" PIP_EXPORT LONG APIENTRY pipCustom(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  (void)ppp;
  pps->dlgInfoMsg((PSZ) "Hello!");
  return 0;
}

/* Places hwndCentr in the middle of hwndRef (NULLHANDLE: the desktop) and shows it, in one move.
 * A window wider or taller than the reference gets its top-left corner on the reference's. */
static void Center(HWND hwndRef, HWND hwndCentr) {
  SWP swp;
  RECTL rcl2;
  LONG x, y;

  if (hwndRef == NULLHANDLE) hwndRef = HWND_DESKTOP;
  if (!WinQueryWindowPos(hwndRef, &swp)) {
    /* The reference is no window (any more): centre over the desktop instead. */
    hwndRef = HWND_DESKTOP;
    if (!WinQueryWindowPos(hwndRef, &swp)) return;
  }
  if (!WinQueryWindowRect(hwndCentr, &rcl2)) return;

  if (swp.cx > rcl2.xRight)
    x = (swp.cx - rcl2.xRight) / 2;
  else
    x = 0;
  if (swp.cy > rcl2.yTop)
    y = (swp.cy - rcl2.yTop) / 2;
  else
    y = swp.cy - rcl2.yTop;

  /* A descendant is already placed relative to the reference. */
  if (!WinIsChild(hwndCentr, hwndRef)) {
    x += swp.x;
    y += swp.y;
  }
  WinSetWindowPos(hwndCentr, NULLHANDLE, x, y, 0, 0, SWP_MOVE | SWP_SHOW);
}

/* The transfer window reacts only to Cancel, by destroying itself: pipSend notices the window
 * is gone and stops. */
static MRESULT EXPENTRY TransDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_CANCEL) {
    WinDestroyWindow(hwndDlg);
    return (MRESULT)TRUE;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

/* An address kept in a window's word QWL_USER (the settings block's in the dialog's, the delay
 * field's own procedure in the field's); on the 64-bit build that word must be pointer-sized to
 * keep it whole. */
static void SetUserPtr(HWND hwnd, PVOID p) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  WinSetWindowULong(hwnd, QWL_USER, (ULONG)(uintptr_t)p);
#else
  WinSetWindowPtr(hwnd, QWL_USER, p);
#endif
}

static PVOID QueryUserPtr(HWND hwnd) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  return (PVOID)(uintptr_t)WinQueryWindowULong(hwnd, QWL_USER);
#else
  return WinQueryWindowPtr(hwnd, QWL_USER);
#endif
}

static void SetParm(HWND hwndDlg, PVOID p) { SetUserPtr(hwndDlg, p); }

static PTRANSFER_PARM QueryParm(HWND hwndDlg) { return (PTRANSFER_PARM)QueryUserPtr(hwndDlg); }

/* The delay field takes digits only: any other character key is refused with the platform's
 * alarm, so the delay OK stores is the number the field shows. Editing and navigation keys,
 * Tab, Enter and Esc pass, as does text the program sets itself. Every message it does not
 * refuse goes on to the field's own procedure, kept in the field's window word. */
static MRESULT EXPENTRY DelayFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP pfnField = (PFNWP)QueryUserPtr(hwnd);
  USHORT fs;
  USHORT ch;

  if (msg == WM_CHAR) {
    fs = SHORT1FROMMP(mp1);
    ch = SHORT1FROMMP(mp2);
    if ((fs & KC_CHAR) && !(fs & (KC_KEYUP | KC_CTRL | KC_ALT)) && ch >= ' ' && ch != 0x7F &&
        !(ch >= '0' && ch <= '9')) {
      WinAlarm(HWND_DESKTOP, WA_ERROR);
      return (MRESULT)TRUE;
    }
  }
  if (pfnField == NULL) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  return pfnField(hwnd, msg, mp1, mp2);
}

/* Puts DelayFieldProc in front of the field's own procedure. */
static void FilterDelayField(HWND hwndDlg) {
  HWND hwndField = WinWindowFromID(hwndDlg, ENT_DELAY);
  PFNWP pfnField;

  if (hwndField == NULLHANDLE) return;
  pfnField = WinSubclassWindow(hwndField, DelayFieldProc);
  SetUserPtr(hwndField, (PVOID)pfnField);
}

/* A delay kept within what the three-digit field can show, 0 to 999. */
static LONG ClampDelay(long value) {
  if (value < 0) return 0;
  if (value > MAX_DELAY) return MAX_DELAY;
  return (LONG)value;
}

/* The decimal value of the delay text: blanks skipped, an optional sign, digits up to the first
 * other character; no digits gives 0. */
static LONG DelayFromText(PCSZ text) { return ClampDelay(strtol(text, NULL, 10)); }

/* Options dialog: shows the settings on start and stores them into the block only on OK. */
static MRESULT EXPENTRY OptsDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PTRANSFER_PARM ptp;
  CHAR buf[12]; /* the field takes three characters; room for any number keeps sprintf safe */
  USHORT cmd;

  switch (msg) {
    case WM_INITDLG:
      SetParm(hwndDlg, PVOIDFROMMP(mp2));
      ptp = QueryParm(hwndDlg);
      /* A stored value outside what three digits show opens at the nearest end. */
      snprintf(buf, sizeof buf, "%3.3d", (int)ClampDelay(ptp->delay));
      WinSendDlgItemMsg(hwndDlg, ENT_DELAY, EM_SETTEXTLIMIT, MPFROMSHORT(3), 0);
      WinSetDlgItemText(hwndDlg, ENT_DELAY, buf);
      FilterDelayField(hwndDlg);
      /* Any non-zero setting means on, whatever its low 16 bits hold. */
      WinSendDlgItemMsg(hwndDlg, CHK_ECHO, BM_SETCHECK, MPFROMSHORT(ptp->show_echo ? 1 : 0), 0);
      return (MRESULT)FALSE;

    case WM_COMMAND:
      cmd = SHORT1FROMMP(mp1);
      if (cmd == DID_OK) {
        ptp = QueryParm(hwndDlg);
        memset(buf, 0, sizeof buf);
        WinQueryDlgItemText(hwndDlg, ENT_DELAY, 4, buf); /* three characters and the NUL */
        ptp->delay = DelayFromText(buf);
        ptp->show_echo =
            LONGFROMMR(WinSendDlgItemMsg(hwndDlg, CHK_ECHO, BM_QUERYCHECK, 0, 0)) ? 1 : 0;
      }
      WinDismissDlg(hwndDlg, cmd);
      return (MRESULT)0;
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

/* The file dialog's control block: one per thread, so callers on two threads never share it; the
 * name it returns stays valid until the same thread asks again. */
static thread_local FILEDLG fdlg;

/* Builds the dialog's starting name from path: an absolute name (a backslash first, or a colon
 * second) as it is, anything else joined to the current directory with one backslash. FALSE
 * when the name does not fit or the current directory is unknown. */
static BOOL BuildStartName(PCSZ path) {
  size_t len = strlen(path);
  size_t dirlen;

  if (path[0] == '\\' || (path[0] != '\0' && path[1] == ':')) {
    if (len >= CCHMAXPATH) return FALSE;
    memcpy(fdlg.szFullFile, path, len + 1);
    return TRUE;
  }
  if (DosQueryPathInfo(".", FIL_QUERYFULLNAME, fdlg.szFullFile, CCHMAXPATH) != NO_ERROR)
    return FALSE;
  dirlen = strlen(fdlg.szFullFile);
  if (dirlen + 1 + len >= CCHMAXPATH) return FALSE;
  fdlg.szFullFile[dirlen] = '\\';
  memcpy(fdlg.szFullFile + dirlen + 1, path, len + 1);
  return TRUE;
}

/* Lets the user choose a file in the standard open dialog, starting at path. Returns the chosen
 * fully qualified name (in the thread's control block) or NULL. */
static PSZ AskFilename(PSZ title, PSZ path) {
  FILESTATUS3 fs3;
  APIRET rc;
  HWND hwndDlg;
  size_t len;

  memset(&fdlg, 0, sizeof fdlg);
  fdlg.cbSize = sizeof(FILEDLG);
  fdlg.fl = FDS_OPEN_DIALOG | FDS_CENTER;
  fdlg.pszTitle = title;

  /* A name that cannot be built starts the dialog without one, in the current directory. */
  if (!BuildStartName(path)) memset(fdlg.szFullFile, 0, sizeof fdlg.szFullFile);

  if (fdlg.szFullFile[0] != '\0') {
    rc = DosQueryPathInfo(fdlg.szFullFile, FIL_STANDARD, &fs3, sizeof fs3);
    if (rc == NO_ERROR && (fs3.attrFile & FILE_DIRECTORY)) {
      len = strlen(fdlg.szFullFile);
      if (len + 2 < CCHMAXPATH)
        memcpy(fdlg.szFullFile + len, "\\*", 3);
      else
        memset(fdlg.szFullFile, 0, sizeof fdlg.szFullFile);
    }
  }

  hwndDlg = WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fdlg);
  if (hwndDlg != NULLHANDLE && fdlg.lReturn == DID_OK) return fdlg.szFullFile;
  return NULL;
}
