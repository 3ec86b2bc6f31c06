/*
 * xy_receive.cpp - the receiving side of XMODEM and YMODEM.
 *
 * The receiver asks for the first block every 3 x char_wait ('C', 'G' or NAK) until the sender
 * begins; an XMODEM receiver that asked with 'C' XY_CRC_TRIES times falls back to NAK and
 * sums. A good block that is due is written and ACKed, the one before it (our ACK was lost) is
 * ACKed and dropped, any other number ends the transfer. A damaged or incomplete block is
 * drained and NAKed, up to the tries allowed; in YMODEM-g, which cannot repeat, it ends the
 * transfer. The first EOT is NAKed unless the file's announced size has come, so line noise
 * that looks like EOT cannot end a file early. Where the size is known the padding is cut by
 * it; otherwise the last block is held back until EOT and its SUB padding cut (cut_sub).
 */
#include <stdio.h>
#include <string.h>

#include "xy_link.h"

#define FRAME 1
#define END_OF_FILE 2
#define FAILED (-100)  /* the transfer is over; the result is in XY_RECV.result */
#define SHORT_FILE 100 /* a file ended before its announced size; the batch can go on */

typedef struct _XY_RECV {
  XY_LINK* pl;
  BOOL crc;
  BOOL gmode;
  BOOL fallback; /* XMODEM: NAK after XY_CRC_TRIES 'C' */
  BYTE request;  /* what asks for the first block */
  BOOL started;  /* the sender has begun: no more requests */
  ULONG requests;
  ULONG since; /* now() when the requests began */
  ULONG tries; /* of the block now due */
  ULONG result;
} XY_RECV;

/* One received file's bytes on their way to the file. */
typedef struct _XY_SINK {
  LONG size; /* announced, -1 unknown */
  ULONG written;
  BOOL skip;
  BYTE held[1024]; /* size unknown: the last block, kept until EOT says it is the last */
  ULONG cbHeld;
} XY_SINK;

static void Put1(XY_LINK* pl, BYTE b) { pl->pio->put(pl->pio->user, &b, 1); }

static LONG Fail(XY_RECV* st, ULONG result) {
  st->result = result;
  return FAILED;
}

/* Waits for a block's first byte or EOT; noise before it is passed over. */
static LONG WaitHeader(XY_LINK* pl, ULONG ms) {
  const XY_IO* pio = pl->pio;
  ULONG start = pio->now(pio->user);
  for (;;) {
    ULONG spent = pio->now(pio->user) - start;
    if (spent >= ms) return XY_GOT_TIMEOUT;
    LONG got = XyGetControl(pl, ms - spent);
    if (got < 0 || got == XY_SOH || got == XY_STX || got == XY_EOT) return got;
  }
}

/* A block that did not come whole or right: counted, and asked for again. */
static LONG Again(XY_RECV* st, PCSZ what) {
  XY_LINK* pl = st->pl;
  pl->pxp->ulErrors++;
  if (st->gmode) {
    XyCancel(pl);
    XyStatus(pl, "Block %lu %s; YMODEM-g cannot send it again",
             (unsigned long)pl->pxp->ulBlocks + 1, what);
    return Fail(st, XY_FAILED);
  }
  pl->pxp->ulRetries++;
  if (++st->tries >= pl->pxo->retries) {
    XyCancel(pl);
    XyStatus(pl, "Block %lu %s %lu times", (unsigned long)pl->pxp->ulBlocks + 1, what,
             (unsigned long)st->tries);
    return Fail(st, XY_FAILED);
  }
  if (!XyReport(pl)) return Fail(st, XyEndedBy(pl, XY_GOT_STOP, ""));
  if (st->started) Put1(pl, XY_NAK);
  return 0;
}

/* The next good frame (FRAME, in frame), END_OF_FILE, or FAILED. */
static LONG NextFrame(XY_RECV* st, BYTE* frame, BYTE* number, ULONG* size) {
  XY_LINK* pl = st->pl;
  const XY_IO* pio = pl->pio;
  for (;;) {
    ULONG wait = pl->pxo->block_wait;
    if (!st->started) {
      if (pio->now(pio->user) - st->since >= pl->pxo->start_wait) {
        XyCancel(pl);
        XyStatus(pl, "No sender: nothing came within %lu s",
                 (unsigned long)(pl->pxo->start_wait / 1000));
        return Fail(st, XY_FAILED);
      }
      if (st->fallback && st->request == XY_CRC_REQUEST && st->requests >= XY_CRC_TRIES) {
        st->request = XY_NAK;
        st->crc = FALSE;
        strcpy(pl->pxp->szProtocol, XyVariantName(XY_CHECKSUM));
      }
      Put1(pl, st->request);
      st->requests++;
      wait = 3 * pl->pxo->char_wait;
    }
    LONG got = WaitHeader(pl, wait);
    if (got == XY_GOT_TIMEOUT) {
      if (!st->started) continue;
      if (Again(st, "did not come") == FAILED) return FAILED;
      continue;
    }
    if (got < 0) return Fail(st, XyEndedBy(pl, got, "the sender"));
    if (got == XY_EOT) {
      st->started = TRUE;
      return END_OF_FILE;
    }
    frame[0] = (BYTE)got;
    ULONG need = XyFrameLength(frame[0], st->crc), have = 1;
    while (have < need) {
      got = XyGet(pl, pl->pxo->char_wait);
      if (got < 0) break;
      frame[have++] = (BYTE)got;
    }
    if (got < 0 && got != XY_GOT_TIMEOUT) return Fail(st, XyEndedBy(pl, got, "the sender"));
    ULONG parsed = XyParseBlock(frame, have, st->crc, number, size);
    if (parsed == XY_BLOCK_OK) {
      st->started = TRUE;
      st->tries = 0;
      return FRAME;
    }
    if (have == need) {
      XyDrain(pl, pl->pxo->char_wait, pl->pxo->block_wait);
      /* a whole frame with its number right is the sender's, only damaged: it has begun */
      if (parsed == XY_BLOCK_BAD_CHECK) st->started = TRUE;
    }
    if (Again(st, have < need ? "came short" : "was damaged") == FAILED) return FAILED;
  }
}

static BOOL Write(XY_LINK* pl, const BYTE* data, ULONG cb) {
  if (cb == 0) return TRUE;
  return pl->pxf->write(pl->pxf->user, data, cb);
}

static BOOL Deliver(XY_LINK* pl, XY_SINK* sink, const BYTE* data, ULONG cb) {
  if (sink->size >= 0) {
    ULONG left = (ULONG)sink->size - sink->written;
    ULONG n = cb < left ? cb : left;
    sink->written += n;
    pl->pxp->ulBytes += n;
    return sink->skip || Write(pl, data, n);
  }
  BOOL ok = sink->skip || Write(pl, sink->held, sink->cbHeld);
  sink->written += sink->cbHeld;
  memcpy(sink->held, data, cb);
  sink->cbHeld = cb;
  pl->pxp->ulBytes += cb;
  return ok;
}

/* The end of a file: the held block without its padding, then whole or not. */
static ULONG EndFile(XY_LINK* pl, XY_SINK* sink) {
  XY_FILES* pxf = pl->pxf;
  if (sink->size < 0) {
    ULONG cb = sink->cbHeld;
    if (pl->pxo->cut_sub)
      while (cb > 0 && sink->held[cb - 1] == XY_SUB) cb--;
    pl->pxp->ulBytes -= sink->cbHeld - cb;
    if (!sink->skip && !Write(pl, sink->held, cb)) {
      pxf->finish(pxf->user, FALSE);
      XyStatus(pl, "%s", pxf->szWhy[0] ? pxf->szWhy : "The file could not be written");
      return XY_FILE_ERROR;
    }
    sink->written += cb;
    sink->cbHeld = 0;
  }
  if (sink->skip) {
    XyStatus(pl, "Skipped: the file exists");
    return XY_DONE;
  }
  if (sink->size >= 0 && sink->written < (ULONG)sink->size) {
    pxf->finish(pxf->user, FALSE);
    XyStatus(pl, "Not whole: %lu of %ld bytes came", (unsigned long)sink->written,
             (long)sink->size);
    return SHORT_FILE;
  }
  if (!pxf->finish(pxf->user, TRUE)) {
    XyStatus(pl, "%s", pxf->szWhy[0] ? pxf->szWhy : "The file could not be kept");
    return XY_FILE_ERROR;
  }
  XyStatus(pl, "Received, %lu bytes", (unsigned long)sink->written);
  return XY_DONE;
}

/* A file's data blocks from number 1 to its EOT. The stream is open unless sink->skip. */
static ULONG ReceiveData(XY_RECV* st, XY_SINK* sink) {
  XY_LINK* pl = st->pl;
  XY_FILES* pxf = pl->pxf;
  BYTE frame[XY_FRAME_MAX];
  BYTE expected = 1, number;
  ULONG size;
  BOOL eot = FALSE;

  for (;;) {
    LONG got = NextFrame(st, frame, &number, &size);
    if (got == FAILED) {
      if (!sink->skip) pxf->finish(pxf->user, FALSE);
      return st->result;
    }
    if (got == END_OF_FILE) {
      if (eot || (sink->size >= 0 && sink->written >= (ULONG)sink->size)) {
        Put1(pl, XY_ACK);
        return EndFile(pl, sink);
      }
      eot = TRUE; /* one EOT may be noise; a sender that means it sends it again */
      Put1(pl, XY_NAK);
      continue;
    }
    eot = FALSE;
    if (number == expected) {
      if (!Deliver(pl, sink, frame + 3, size)) {
        XyCancel(pl);
        pxf->finish(pxf->user, FALSE);
        XyStatus(pl, "%s", pxf->szWhy[0] ? pxf->szWhy : "The file could not be written");
        return XY_FILE_ERROR;
      }
      expected++;
      pl->pxp->ulBlocks++;
      if (!st->gmode) Put1(pl, XY_ACK);
      if (!XyReport(pl)) {
        if (!sink->skip) pxf->finish(pxf->user, FALSE);
        return XyEndedBy(pl, XY_GOT_STOP, "");
      }
    } else if (number == (BYTE)(expected - 1)) {
      pl->pxp->ulRetries++; /* our ACK was lost: the sender repeats the block */
      if (!st->gmode) Put1(pl, XY_ACK);
    } else {
      XyCancel(pl);
      if (!sink->skip) pxf->finish(pxf->user, FALSE);
      XyStatus(pl, "Blocks out of order: %u came where %u was due", number, expected);
      return XY_FAILED;
    }
  }
}

static void BeginFile(XY_LINK* pl, const XY_FILE_INFO* pfi, ULONG number) {
  XY_PROGRESS* pxp = pl->pxp;
  strncpy(pxp->szFile, pfi->szName, sizeof pxp->szFile - 1);
  pxp->szFile[sizeof pxp->szFile - 1] = '\0';
  pxp->ulFile = number;
  pxp->ulBytes = 0;
  pxp->ulTotal = pfi->size > 0 ? (ULONG)pfi->size : 0;
}

static void StartRequests(XY_RECV* st, BYTE request) {
  st->request = request;
  st->started = FALSE;
  st->requests = 0;
  st->tries = 0;
  st->since = st->pl->pio->now(st->pl->pio->user);
}

/* Creates the file; XY_DONE with sink set, or the result of a file that could not be made. */
static ULONG Create(XY_LINK* pl, const XY_FILE_INFO* pfi, XY_SINK* sink) {
  memset(sink, 0, sizeof *sink);
  sink->size = pfi->size;
  pl->pxf->szWhy[0] = '\0';
  ULONG made = pl->pxf->create(pl->pxf->user, pfi);
  if (made == XY_CREATE_SKIP) sink->skip = TRUE;
  if (made == XY_CREATE_OK || made == XY_CREATE_SKIP) return XY_DONE;
  XyCancel(pl);
  XyStatus(pl, "%s", pl->pxf->szWhy[0] ? pl->pxf->szWhy : "The file could not be created");
  return XY_FILE_ERROR;
}

static ULONG ReceiveXmodem(XY_RECV* st, PCSZ name) {
  XY_LINK* pl = st->pl;
  XY_FILE_INFO fi;
  XY_SINK sink;

  memset(&fi, 0, sizeof fi);
  strncpy(fi.szName, name != NULL ? name : "", sizeof fi.szName - 1);
  fi.size = -1;
  BeginFile(pl, &fi, 1);
  pl->pxp->ulFiles = 1;
  ULONG rc = Create(pl, &fi, &sink);
  if (rc != XY_DONE) return rc;
  st->crc = pl->pxo->variant != XY_CHECKSUM;
  st->fallback = TRUE;
  XyStatus(pl, "Waiting for the sender");
  StartRequests(st, st->crc ? XY_CRC_REQUEST : XY_NAK);
  return ReceiveData(st, &sink);
}

static ULONG ReceiveYmodem(XY_RECV* st) {
  XY_LINK* pl = st->pl;
  BYTE frame[XY_FRAME_MAX];
  BYTE number;
  ULONG size, files = 0;
  ULONG outcome = XY_DONE;
  CHAR firstFailure[XY_STATUS_LEN] = "";
  BYTE request = st->gmode ? XY_G_REQUEST : XY_CRC_REQUEST;

  st->crc = TRUE;
  for (;;) {
    XyStatus(pl, "Waiting for the sender");
    StartRequests(st, request);
    LONG got = NextFrame(st, frame, &number, &size);
    if (got == FAILED) return st->result;
    if (got == END_OF_FILE) { /* the last file's EOT again: our ACK was lost */
      Put1(pl, XY_ACK);
      continue;
    }
    XY_FILE_INFO fi;
    BOOL end;
    if (number != 0) {
      XyCancel(pl);
      XyStatus(pl, "Blocks out of order: %u came where the file's name was due", number);
      return XY_FAILED;
    }
    if (!XyParseHeader(frame + 3, size, &fi, &end)) {
      XyCancel(pl);
      XyStatus(pl, "The file's name block holds no name");
      return XY_FAILED;
    }
    if (!st->gmode) Put1(pl, XY_ACK); /* YMODEM-g answers block 0 only with its next 'G' */
    if (end) {
      pl->pxp->szFile[0] = '\0';
      if (outcome != XY_DONE)
        XyStatus(pl, "%s", firstFailure);
      else
        XyStatus(pl, "Received %lu file%s", (unsigned long)files, files == 1 ? "" : "s");
      return outcome;
    }
    files++;
    BeginFile(pl, &fi, files);
    XY_SINK sink;
    ULONG rc = Create(pl, &fi, &sink);
    if (rc != XY_DONE) return rc;
    XyStatus(pl, "Receiving");
    if (!XyReport(pl)) {
      if (!sink.skip) pl->pxf->finish(pl->pxf->user, FALSE);
      return XyEndedBy(pl, XY_GOT_STOP, "");
    }
    StartRequests(st, request);
    rc = ReceiveData(st, &sink);
    if (rc == SHORT_FILE) {
      /* the protocol went on to its end: the batch goes on, and the whole says it failed */
      if (outcome == XY_DONE) {
        snprintf(firstFailure, sizeof firstFailure, "%.30s: %.47s", fi.szName, pl->pxp->szStatus);
        outcome = XY_FAILED;
      }
      continue;
    }
    if (rc != XY_DONE) return rc;
  }
}

ULONG XyReceive(const XY_IO* pio, XY_FILES* pxf, const XY_OPTIONS* pxo, PCSZ xmodemName,
                XY_PROGRESS* pxp) {
  XY_LINK link;
  XY_RECV st;
  XyLinkInit(&link, pio, pxf, pxo, pxp, TRUE);
  memset(&st, 0, sizeof st);
  st.pl = &link;
  st.gmode = pxo->variant == XY_YMODEM_G;
  return pxo->variant >= XY_YMODEM ? ReceiveYmodem(&st) : ReceiveXmodem(&st, xmodemName);
}
