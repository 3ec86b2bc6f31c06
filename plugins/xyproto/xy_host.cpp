/*
 * xy_host.cpp - the engine over the host's socket: line, files, transfer window.
 *
 * A file to send is measured before it is sent where its stream can go back to its start (a
 * regular file): YMODEM's block 0 announces the size, and a stream that then delivers less is
 * a read error, not a short file sent as whole. A pipe is sent as it comes, its size unknown.
 * The modification time comes from the platform's file information (0 when there is none).
 */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "xy_host.h"

typedef struct _XY_HOST {
  PIP_SOCKET* pps;
  PIP_XFER xfer;
  BOOL window; /* the transfer window was opened */
  PSZ* names;
  ULONG next;
  FILE* stream;
  LONG size; /* of the file being sent, -1 unknown */
  ULONG delivered;
  PCSZ name; /* of the file being received, for messages */
  XY_FILES files;
} XY_HOST;

/* Why a file callback failed, cut to the status line. */
static void SetWhy(XY_HOST* ph, PCSZ format, ...) __attribute__((format(printf, 2, 3)));
static void SetWhy(XY_HOST* ph, PCSZ format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(ph->files.szWhy, sizeof ph->files.szWhy, format, args);
  va_end(args);
}

static LONG HostGet(void* user, ULONG ms) {
  LONG got = ((XY_HOST*)user)->pps->ioSerTimedGetChar(ms);
  return got >= 0 && got < 256 ? got : XY_TIMEOUT;
}

static void HostPut(void* user, const BYTE* data, ULONG cb) {
  ((XY_HOST*)user)->pps->ioSerPutData((PVOID)data, cb);
}

static void CopyProgress(XY_HOST* ph, const XY_PROGRESS* pxp) {
  PIP_XFER* px = &ph->xfer;
  px->cb = sizeof *px;
  px->ulDirection = pxp->receiving ? PIP_XFER_RECEIVE : PIP_XFER_SEND;
  snprintf(px->szProtocol, sizeof px->szProtocol, "%s", pxp->szProtocol);
  snprintf(px->szFile, sizeof px->szFile, "%s", pxp->szFile);
  px->ulFile = pxp->ulFile;
  px->ulFiles = pxp->ulFiles;
  px->ulBytes = pxp->ulBytes;
  px->ulTotal = pxp->ulTotal;
  px->ulBlocks = pxp->ulBlocks;
  px->ulRetries = pxp->ulRetries;
  px->ulErrors = pxp->ulErrors;
  snprintf(px->szStatus, sizeof px->szStatus, "%s", pxp->szStatus);
}

static BOOL HostProgress(void* user, const XY_PROGRESS* pxp) {
  XY_HOST* ph = (XY_HOST*)user;
  CopyProgress(ph, pxp);
  if (!ph->window) {
    ph->pps->CoreLoop();
    return TRUE;
  }
  return ph->pps->dlgTransferWin(PIP_TW_UPDATE, &ph->xfer) != NULL;
}

static ULONG HostNow(void*) {
  ULONG ms = 0;
  DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
  return ms;
}

PCSZ XyBaseName(PCSZ path) {
  PCSZ base = path;
  for (PCSZ p = path; *p != '\0'; p++)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  return base;
}

/* The file's last change as seconds since 1970, from the platform's local date and time. */
static ULONG ModifiedTime(PCSZ path) {
  FILESTATUS3 fs;
  struct tm tm;
  if (DosQueryPathInfo(path, FIL_STANDARD, &fs, sizeof fs) != NO_ERROR) return 0;
  memset(&tm, 0, sizeof tm);
  tm.tm_year = fs.fdateLastWrite.year + 80;
  tm.tm_mon = fs.fdateLastWrite.month - 1;
  tm.tm_mday = fs.fdateLastWrite.day;
  tm.tm_hour = fs.ftimeLastWrite.hours;
  tm.tm_min = fs.ftimeLastWrite.minutes;
  tm.tm_sec = fs.ftimeLastWrite.twosecs * 2;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  return t > 0 ? (ULONG)t : 0;
}

static BOOL HostNext(void* user, XY_FILE_INFO* pfi) {
  XY_HOST* ph = (XY_HOST*)user;
  PIP_SOCKET* pps = ph->pps;
  BYTE chunk[4096];
  PSZ path = ph->names[ph->next];

  if (path == NULL) return FALSE;
  ph->next++;
  memset(pfi, 0, sizeof *pfi);
  snprintf(pfi->szName, sizeof pfi->szName, "%s", XyBaseName(path));
  ph->stream = pps->fopen(path, "rb", 0);
  if (ph->stream == NULL) {
    SetWhy(ph, "%.50s: cannot be opened", XyBaseName(path));
    return FALSE;
  }
  ph->size = -1;
  ph->delivered = 0;
  if (pps->fseek(ph->stream, 0, SEEK_SET) == 0) {
    ULONG total = 0;
    LONG got;
    while ((got = pps->fread(chunk, 1, sizeof chunk, ph->stream)) > 0) total += (ULONG)got;
    if (pps->fseek(ph->stream, 0, SEEK_SET) == 0 && total <= 0x7FFFFFFF) ph->size = (LONG)total;
    if (ph->size < 0) {
      pps->fclose(ph->stream);
      ph->stream = pps->fopen(path, "rb", 0); /* measured but could not go back: afresh */
      if (ph->stream == NULL) {
        SetWhy(ph, "%.50s: cannot be opened", XyBaseName(path));
        return FALSE;
      }
    }
  }
  pfi->size = ph->size;
  pfi->mtime = ModifiedTime(path);
  return TRUE;
}

static LONG HostRead(void* user, BYTE* data, ULONG cb) {
  XY_HOST* ph = (XY_HOST*)user;
  LONG got = ph->pps->fread(data, 1, cb, ph->stream);
  if (got < 0) got = 0;
  if (got == 0 && ph->size >= 0 && ph->delivered < (ULONG)ph->size) {
    SetWhy(ph, "The file ended at %lu of its %ld bytes", (unsigned long)ph->delivered,
           (long)ph->size);
    return -1;
  }
  ph->delivered += (ULONG)got;
  if (ph->size >= 0 && ph->delivered > (ULONG)ph->size) { /* it grew while it was sent */
    SetWhy(ph, "The file grew while it was sent");
    return -1;
  }
  return got;
}

static ULONG HostCreate(void* user, const XY_FILE_INFO* pfi) {
  XY_HOST* ph = (XY_HOST*)user;
  errno = 0;
  ph->stream = ph->pps->fopen(pfi->szName, "wb", pfi->size > 0 ? pfi->size : 0);
  ph->name = XyBaseName(pfi->szName);
  if (ph->stream != NULL) return XY_CREATE_OK;
  if (errno == EEXIST) return XY_CREATE_SKIP;
  if (errno == ENOSPC)
    SetWhy(ph, "%.40s: not enough room on the disk", ph->name);
  else
    SetWhy(ph, "%.40s: cannot be created: %.30s", ph->name, strerror(errno));
  return XY_CREATE_FAIL;
}

static BOOL HostWrite(void* user, const BYTE* data, ULONG cb) {
  XY_HOST* ph = (XY_HOST*)user;
  errno = 0;
  if (ph->pps->fwrite((PVOID)data, 1, cb, ph->stream) == (LONG)cb) return TRUE;
  SetWhy(ph, "%.40s: %s", ph->name,
         errno == EFBIG ? "larger than the sender announced" : "the disk is full");
  return FALSE;
}

static BOOL HostFinish(void* user, BOOL whole) {
  XY_HOST* ph = (XY_HOST*)user;
  FILE* stream = ph->stream;
  ph->stream = NULL;
  if (stream == NULL) return TRUE;
  /* A received file that is not whole stays open: the host drops it when pipReceive ends. */
  if (!whole && ph->xfer.ulDirection == PIP_XFER_RECEIVE) return TRUE;
  if (ph->pps->fclose(stream) == 0 || ph->xfer.ulDirection == PIP_XFER_SEND) return TRUE;
  SetWhy(ph, "%.50s: could not be kept", ph->name);
  return FALSE;
}

static void HostInit(XY_HOST* ph, PIP_SOCKET* pps, const XY_PARM* pp, ULONG direction, XY_IO* pio) {
  memset(ph, 0, sizeof *ph);
  ph->pps = pps;
  ph->xfer.cb = sizeof ph->xfer;
  ph->xfer.ulDirection = direction;
  snprintf(ph->xfer.szProtocol, sizeof ph->xfer.szProtocol, "%s", XyVariantName(pp->variant));
  ph->files.user = ph;
  ph->files.next = HostNext;
  ph->files.read = HostRead;
  ph->files.create = HostCreate;
  ph->files.write = HostWrite;
  ph->files.finish = HostFinish;
  pio->user = ph;
  pio->get = HostGet;
  pio->put = HostPut;
  pio->progress = HostProgress;
  pio->now = HostNow;
  ph->window = pps->dlgTransferWin(PIP_TW_OPEN, &ph->xfer) != NULL;
}

static LONG HostEnd(XY_HOST* ph, ULONG rc, const XY_PROGRESS* pxp) {
  CopyProgress(ph, pxp);
  if (ph->window) ph->pps->dlgTransferWin(PIP_TW_CLOSE, &ph->xfer);
  if (rc != XY_DONE) ph->pps->dlgErrorMsg(ph->xfer.szStatus);
  return rc == XY_DONE ? 0 : 1;
}

LONG XyHostSend(PIP_SOCKET* pps, const XY_PARM* pp, PSZ* names) {
  XY_HOST host;
  XY_IO io;
  XY_OPTIONS options;
  XY_PROGRESS progress;

  HostInit(&host, pps, pp, PIP_XFER_SEND, &io);
  host.names = names;
  while (names[host.files.files] != NULL) host.files.files++;
  XyParmOptions(pp, &options);
  ULONG rc = XySend(&io, &host.files, &options, &progress);
  if (host.stream != NULL) pps->fclose(host.stream);
  return HostEnd(&host, rc, &progress);
}

LONG XyHostReceive(PIP_SOCKET* pps, const XY_PARM* pp, PCSZ xmodemName) {
  XY_HOST host;
  XY_IO io;
  XY_OPTIONS options;
  XY_PROGRESS progress;

  HostInit(&host, pps, pp, PIP_XFER_RECEIVE, &io);
  XyParmOptions(pp, &options);
  ULONG rc = XyReceive(&io, &host.files, &options, xmodemName, &progress);
  return HostEnd(&host, rc, &progress);
}
