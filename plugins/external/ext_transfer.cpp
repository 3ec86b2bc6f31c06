/*
 * ext_transfer.cpp - the relay between the line and the program, and how it ends.
 *
 * Each pass moves what is there in both directions without waiting: the program's output to
 * the line, the host's received bytes to the program (held while its input is full, so none
 * is lost; the host's buffer then holds the rest), its standard error to the status reader.
 * A pass that moved nothing waits a few milliseconds, first on the program's descriptors, then
 * on the line through ioSerTimedGetChar, which also runs the host's loop; so a reply either way
 * waits at most that long and an idle transfer costs almost nothing. The program's exit ends
 * the relay after its last output has gone to the line.
 */
#include "ext_transfer.h"

#include <stdio.h>
#include <string.h>

#include "one_line.h"
#include "child_program.h"
#include "status_lines.h"

#define CHUNK 4096
/* How long a program whose line ended may take to end by itself. */
#define FINISH_MS 1500
#define UPDATE_MS 200
#define UPDATE_BYTES 32768
#define WAIT_MS 2
#define STOP_GRACE_MS 2000

static ULONG NowMs(void) {
  ULONG ms = 0;
  DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
  return ms;
}

typedef struct _RELAY {
  PIP_SOCKET* pps;
  CHILD_PROGRAM child;
  STATUS_READER status;
  BYTE toProgram[CHUNK]; /* from the line, not yet taken by the program */
  ULONG cbTo, offTo;
  BOOL inputClosed; /* the program takes no more input: the line's bytes stay with the host */
  BOOL outputEnded;
  ULONG lineOut, lineIn; /* bytes moved each way */
  ULONG cbWrite;         /* the most written to the line at once: 100 ms of a slow line */
  BOOL fPackets;         /* the protocol's output is tracked packet by packet (Kermit) */
  PACKET_TRACK packets;
} RELAY;

/* Program output to the line; TRUE when something moved. */
static BOOL ProgramToLine(RELAY* pr) {
  BYTE buffer[CHUNK];
  LONG n;
  if (pr->outputEnded) return FALSE;
  n = ChildRead(&pr->child, CHILD_OUT, buffer, pr->cbWrite);
  if (n < 0) pr->outputEnded = TRUE;
  if (n <= 0) return FALSE;
  pr->pps->ioSerPutData(buffer, (ULONG)n);
  pr->lineOut += (ULONG)n;
  if (pr->fPackets) TrackPackets(&pr->packets, buffer, (ULONG)n);
  return TRUE;
}

static void Compact(RELAY* pr) {
  if (pr->offTo == 0) return;
  memmove(pr->toProgram, pr->toProgram + pr->offTo, pr->cbTo - pr->offTo);
  pr->cbTo -= pr->offTo;
  pr->offTo = 0;
}

/* The host's received bytes to the program; TRUE when something moved. */
static BOOL LineToProgram(RELAY* pr) {
  BOOL moved = FALSE;
  LONG n;
  if (pr->inputClosed) return FALSE;
  Compact(pr);
  while (pr->cbTo < CHUNK && pr->pps->ioSerQueryAvail() > 0) {
    LONG c = pr->pps->ioSerGetChar();
    if (c < 0 || c > 255) break;
    pr->toProgram[pr->cbTo++] = (BYTE)c;
    pr->lineIn++;
    moved = TRUE;
  }
  if (pr->offTo < pr->cbTo) {
    n = ChildWrite(&pr->child, pr->toProgram + pr->offTo, pr->cbTo - pr->offTo);
    if (n < 0) {
      pr->inputClosed = TRUE;
      pr->offTo = pr->cbTo = 0;
    } else if (n > 0) {
      pr->offTo += (ULONG)n;
      moved = TRUE;
    }
  }
  return moved;
}

/* Standard error to the status; *pChanged when a figure changed. */
static BOOL ErrorsToStatus(RELAY* pr, PPIP_XFER px, BOOL* pChanged) {
  char buffer[1024];
  LONG n = ChildRead(&pr->child, CHILD_ERR, buffer, sizeof buffer);
  if (n <= 0) return FALSE;
  if (StatusFeed(&pr->status, buffer, (ULONG)n, px)) *pChanged = TRUE;
  return TRUE;
}

/* A program that says nothing of its progress: the line's traffic as the status. */
static void TrafficStatus(RELAY* pr, PPIP_XFER px) {
  if (pr->status.kind == EXT_STATUS_LRZSZ || pr->status.lastWords[0] != '\0') return;
  Say(px->szStatus, sizeof px->szStatus, "%lu KiB sent, %lu KiB received on the line",
      (unsigned long)(pr->lineOut / 1024), (unsigned long)(pr->lineIn / 1024));
}

/* After the program has ended: the rest of its output and its last words. */
static void Drain(RELAY* pr, PPIP_XFER px) {
  BOOL changed = FALSE;
  int i;
  for (i = 0; i < 4096 && ProgramToLine(pr); i++) {
  }
  for (i = 0; i < 256 && ErrorsToStatus(pr, px, &changed); i++) {
  }
  StatusFlush(&pr->status, px);
}

/* The packet the stopped program left cut is finished with filler, so the other side reads
 * the abort that follows as a packet of its own. */
static void Finish(RELAY* pr) {
  BYTE filler[CHUNK];
  ULONG owed = PacketOwed(&pr->packets);
  memset(filler, 'X', sizeof filler);
  while (owed > 1) {
    ULONG n = owed - 1 < CHUNK ? owed - 1 : CHUNK;
    pr->pps->ioSerPutData(filler, n);
    owed -= n;
  }
  if (owed == 1) pr->pps->ioSerPutData((PVOID) "\r", 1);
}

static void FailureReason(RELAY* pr, PCSZ program, CHAR reason[RELAY_REASON_LEN]) {
  CHAR how[48];
  ChildExitText(&pr->child, how, sizeof how);
  if (pr->status.lastWords[0] != '\0')
    Say(reason, RELAY_REASON_LEN, "%.20s %s: %s", program, how, pr->status.lastWords);
  else
    Say(reason, RELAY_REASON_LEN, "%.40s %s", program, how);
}

static PCSZ BaseName(PCSZ path) {
  PCSZ slash = strrchr(path, '/');
  return slash != NULL ? slash + 1 : path;
}

ULONG RunRelay(PIP_SOCKET* pps, const RELAY_JOB* pj, PPIP_XFER px, BOOL* pfWindow,
               CHAR reason[RELAY_REASON_LEN]) {
  RELAY relay;
  RELAY* pr = &relay;
  CHAR why[CHILD_REASON_LEN];
  ULONG lastUpdate, lastBytes;
  BYTE abort[EXT_ABORT_MAX];
  ULONG result = RELAY_FAILED, n;

  memset(pr, 0, sizeof *pr);
  pr->pps = pps;
  pr->fPackets = pj->pr->abort == EXT_ABORT_KERMIT;
  /* Between writes the program's answers from the line wait in the host's buffer, so a write
   * on a slow line stays short: about 100 ms of it (ten bits a byte). */
  pr->cbWrite = CHUNK;
  if (pps->ulBaud > 0 && pps->ulBaud / 100 < CHUNK) pr->cbWrite = pps->ulBaud / 100;
  if (pr->cbWrite < 64) pr->cbWrite = 64;
  reason[0] = '\0';
  StatusStart(&pr->status, pj->pr->status, pj->files, pj->cFiles);
  if (!ChildStart(&pr->child, pj->argv, pj->dir, why)) {
    if (pj->pr->package != NULL && strstr(why, "no such program") != NULL)
      Say(reason, RELAY_REASON_LEN, "%s (Debian package %s)", why, pj->pr->package);
    else
      Say(reason, RELAY_REASON_LEN, "%s", why);
    return RELAY_FAILED;
  }
  if (!*pfWindow) *pfWindow = pps->dlgTransferWin(PIP_TW_OPEN, px) != NULL;
  lastUpdate = NowMs();
  lastBytes = 0;

  for (;;) {
    BOOL moved = FALSE, changed = FALSE;
    ULONG now;

    if (ProgramToLine(pr)) moved = TRUE;
    if (LineToProgram(pr)) moved = TRUE;
    if (ErrorsToStatus(pr, px, &changed)) moved = TRUE;
    if (ChildExited(&pr->child)) {
      Drain(pr, px);
      result = pr->child.exitCode == 0 ? RELAY_DONE : RELAY_FAILED;
      if (result != RELAY_DONE) FailureReason(pr, BaseName(pj->argv[0]), reason);
      break;
    }
    now = NowMs();
    if (*pfWindow && (changed || now - lastUpdate >= UPDATE_MS ||
                      pr->lineOut + pr->lineIn - lastBytes >= UPDATE_BYTES)) {
      TrafficStatus(pr, px);
      if (pps->dlgTransferWin(PIP_TW_UPDATE, px) == NULL) {
        /* The line ended or the user cancelled. A program that had everything (the other
         * side's program ended the line once it was done) ends well by itself when its input
         * ends; one in the middle of a file does not, and is stopped. */
        if (ChildFinish(&pr->child, FINISH_MS) && pr->child.exitCode == 0) {
          Drain(pr, px);
          result = RELAY_DONE;
          break;
        }
        ChildStop(&pr->child, STOP_GRACE_MS);
        if (pr->fPackets) Finish(pr);
        n = AbortSequence(pj->pr, abort);
        if (n > 0) pps->ioSerPutData(abort, n);
        Say(px->szStatus, sizeof px->szStatus, "Cancelled");
        Say(reason, RELAY_REASON_LEN, "the transfer was cancelled");
        result = RELAY_CANCELLED;
        break;
      }
      lastUpdate = now;
      lastBytes = pr->lineOut + pr->lineIn;
    }
    if (moved) {
      pps->CoreLoop();
      continue;
    }
    /* Nothing moved: wait a little for either side. */
    if (ChildWaitReady(&pr->child, !pr->outputEnded, pr->offTo < pr->cbTo, WAIT_MS)) {
      pps->CoreLoop();
      continue;
    }
    if (!pr->inputClosed && pr->cbTo < CHUNK) {
      LONG c = pps->ioSerTimedGetChar(WAIT_MS);
      if (c >= 0 && c <= 255) {
        Compact(pr);
        pr->toProgram[pr->cbTo++] = (BYTE)c;
        pr->lineIn++;
      }
    } else {
      pps->CoreLoop();
    }
  }
  ChildClose(&pr->child);
  return result;
}
