/*
 * xy_send.cpp - the sending side of XMODEM and YMODEM.
 *
 * The sender waits for the receiver's request and follows it: NAK asks for 128-byte blocks with
 * a sum, 'C' for CRC-16 (and 1K blocks where the variant says so), 'G' for YMODEM-g, where no
 * block is answered. Each block is sent again on NAK or when no answer comes, up to the tries
 * allowed; bytes that are no answer are passed over. A 1K transfer sends a tail of 128 bytes or
 * less as a 128-byte block. The end of a file is EOT, sent until it is ACKed; a YMODEM batch
 * ends with an empty block 0.
 */
#include <string.h>

#include "xy_link.h"

/* Waits up to ms for 'C', NAK or (YMODEM) 'G'; other bytes are passed over. */
static LONG WaitRequest(XY_LINK* pl, ULONG ms, BOOL ymodem) {
  const XY_IO* pio = pl->pio;
  ULONG start = pio->now(pio->user);
  for (;;) {
    ULONG spent = pio->now(pio->user) - start;
    if (spent >= ms) return XY_GOT_TIMEOUT;
    LONG got = XyGetControl(pl, ms - spent);
    if (got < 0 && got != XY_GOT_TIMEOUT) return got;
    if (got == XY_CRC_REQUEST || got == XY_NAK || (ymodem && got == XY_G_REQUEST)) {
      /* Requests repeated while the receiver waited must not answer the first block. */
      for (int i = 0; i < 64 && pio->get(pio->user, 0) >= 0; i++) {
      }
      return got;
    }
  }
}

/* Waits for a block's answer: ACK or NAK. For the first block of a file a repeated request
 * means the block was not seen, as NAK does. */
static LONG WaitAnswer(XY_LINK* pl, BOOL first) {
  const XY_IO* pio = pl->pio;
  ULONG start = pio->now(pio->user);
  ULONG ms = pl->pxo->block_wait;
  for (;;) {
    ULONG spent = pio->now(pio->user) - start;
    if (spent >= ms) return XY_GOT_TIMEOUT;
    LONG got = XyGetControl(pl, ms - spent);
    if (got < 0) return got;
    if (got == XY_ACK || got == XY_NAK) return got;
    if (first && (got == XY_CRC_REQUEST || got == XY_G_REQUEST)) return XY_NAK;
  }
}

/* Sends one frame until it is answered with ACK (in g mode: once, then a look for CAN CAN). */
static ULONG SendFrame(XY_LINK* pl, const BYTE* frame, ULONG len, BOOL first, BOOL gmode,
                       ULONG number) {
  const XY_IO* pio = pl->pio;
  ULONG tries = 0;
  for (;;) {
    pio->put(pio->user, frame, len);
    if (gmode) {
      for (int i = 0; i < 32; i++) {
        LONG got = XyGetControl(pl, 0);
        if (got == XY_GOT_TIMEOUT) break;
        if (got < 0) return XyEndedBy(pl, got, "the receiver");
      }
      return XY_DONE;
    }
    LONG got = WaitAnswer(pl, first);
    if (got == XY_ACK) return XY_DONE;
    if (got == XY_GOT_TIMEOUT)
      pl->pxp->ulErrors++;
    else if (got != XY_NAK)
      return XyEndedBy(pl, got, "answer from the receiver");
    pl->pxp->ulRetries++;
    if (++tries >= pl->pxo->retries) {
      XyCancel(pl);
      XyStatus(pl, "Block %lu: %s after %lu tries", (unsigned long)number,
               got == XY_NAK ? "refused" : "no answer", (unsigned long)tries);
      return XY_FAILED;
    }
    if (!XyReport(pl)) return XyEndedBy(pl, XY_GOT_STOP, "");
  }
}

/* Fills data with up to cb bytes of the file; fewer only at its end; -1 on a read error. */
static LONG ReadFull(XY_FILES* pxf, BYTE* data, ULONG cb) {
  ULONG have = 0;
  while (have < cb) {
    LONG got = pxf->read(pxf->user, data + have, cb - have);
    if (got < 0) return -1;
    if (got == 0) break;
    have += (ULONG)got;
  }
  return (LONG)have;
}

/* The file's blocks from number 1, then EOT until it is ACKed. */
static ULONG SendData(XY_LINK* pl, BOOL crc, ULONG block, BOOL gmode) {
  BYTE data[1024];
  BYTE frame[XY_FRAME_MAX];
  BYTE number = 1;
  BOOL first = TRUE;

  for (;;) {
    LONG cb = ReadFull(pl->pxf, data, block);
    if (cb < 0) {
      XyCancel(pl);
      if (pl->pxf->szWhy[0] != '\0')
        XyStatus(pl, "%s", pl->pxf->szWhy);
      else
        XyStatus(pl, "The file could not be read");
      return XY_FILE_ERROR;
    }
    if (cb == 0) break;
    ULONG size = (block == 1024 && cb <= 128) ? 128 : block;
    memset(data + cb, XY_SUB, size - (ULONG)cb);
    ULONG len = XyFrameBlock(frame, number, data, size, crc);
    ULONG rc = SendFrame(pl, frame, len, first, gmode, pl->pxp->ulBlocks + 1);
    if (rc != XY_DONE) return rc;
    first = FALSE;
    number++;
    pl->pxp->ulBytes += (ULONG)cb;
    pl->pxp->ulBlocks++;
    if (!XyReport(pl)) return XyEndedBy(pl, XY_GOT_STOP, "");
    if ((ULONG)cb < block) break;
  }

  static const BYTE kEot = XY_EOT;
  for (ULONG tries = 0;;) {
    pl->pio->put(pl->pio->user, &kEot, 1);
    LONG got = WaitAnswer(pl, FALSE);
    if (got == XY_ACK) return XY_DONE;
    if (got == XY_GOT_TIMEOUT)
      pl->pxp->ulErrors++;
    else if (got != XY_NAK)
      return XyEndedBy(pl, got, "answer from the receiver");
    if (++tries >= pl->pxo->retries) {
      XyCancel(pl);
      XyStatus(pl, "The end of the file was not answered after %lu tries", (unsigned long)tries);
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

static ULONG SendXmodem(XY_LINK* pl) {
  XY_FILES* pxf = pl->pxf;
  XY_FILE_INFO fi;

  if (!pxf->next(pxf->user, &fi)) {
    XyStatus(pl, "%s", pxf->szWhy[0] ? pxf->szWhy : "No file to send");
    return XY_FILE_ERROR;
  }
  BeginFile(pl, &fi, 1);
  pl->pxp->ulFiles = 1;
  XyStatus(pl, "Waiting for the receiver");
  if (!XyReport(pl)) {
    pxf->finish(pxf->user, FALSE);
    return XyEndedBy(pl, XY_GOT_STOP, "");
  }
  LONG got = WaitRequest(pl, pl->pxo->start_wait, FALSE);
  if (got < 0) {
    pxf->finish(pxf->user, FALSE);
    return XyEndedBy(pl, got, "receiver");
  }
  BOOL crc = got == XY_CRC_REQUEST;
  ULONG block = (pl->pxo->variant == XY_1K && crc) ? 1024 : 128;
  strcpy(pl->pxp->szProtocol, XyVariantName(!crc ? XY_CHECKSUM : block == 1024 ? XY_1K : XY_CRC));
  XyStatus(pl, "Sending");
  ULONG rc = SendData(pl, crc, block, FALSE);
  pxf->finish(pxf->user, rc == XY_DONE);
  if (rc == XY_DONE)
    XyStatus(pl, "Sent, %lu bytes in %lu blocks", (unsigned long)pl->pxp->ulBytes,
             (unsigned long)pl->pxp->ulBlocks);
  return rc;
}

/* The empty block 0 that ends the batch. Every file has been answered whole by now, so a
 * receiver that leaves or falls silent instead of answering this block fails nothing. */
static ULONG EndBatch(XY_LINK* pl, BOOL crc, BOOL gmode, ULONG sent) {
  BYTE data[128];
  BYTE frame[XY_FRAME_MAX];
  memset(data, 0, sizeof data);
  ULONG len = XyFrameBlock(frame, 0, data, sizeof data, crc);
  BOOL answered = gmode;
  pl->pxp->szFile[0] = '\0';
  pl->pio->put(pl->pio->user, frame, len);
  for (ULONG tries = 1; !answered && tries < pl->pxo->retries; tries++) {
    LONG got = WaitAnswer(pl, FALSE);
    if (got == XY_ACK) answered = TRUE;
    if (got == XY_GOT_STOP || got == XY_GOT_ABORT || got == XY_GOT_CANCEL || got == XY_ACK) break;
    pl->pio->put(pl->pio->user, frame, len);
  }
  XyStatus(pl, "Sent %lu file%s%s", (unsigned long)sent, sent == 1 ? "" : "s",
           answered ? "" : "; the receiver left without a last word");
  return XY_DONE;
}

static ULONG SendYmodem(XY_LINK* pl) {
  XY_FILES* pxf = pl->pxf;
  XY_FILE_INFO fi;
  BYTE data[1024];
  BYTE frame[XY_FRAME_MAX];
  ULONG sent = 0;

  pl->pxp->ulFiles = pxf->files;
  for (;;) {
    pxf->szWhy[0] = '\0';
    BOOL have = pxf->next(pxf->user, &fi);
    if (!have && pxf->szWhy[0] != '\0') {
      XyCancel(pl);
      XyStatus(pl, "%s", pxf->szWhy);
      return XY_FILE_ERROR;
    }
    if (have) BeginFile(pl, &fi, sent + 1);
    XyStatus(pl, "Waiting for the receiver");
    if (!XyReport(pl)) {
      if (have) pxf->finish(pxf->user, FALSE);
      return XyEndedBy(pl, XY_GOT_STOP, "");
    }
    LONG got = WaitRequest(pl, pl->pxo->start_wait, TRUE);
    if (got < 0) {
      if (have) pxf->finish(pxf->user, FALSE);
      return XyEndedBy(pl, got, "receiver");
    }
    BOOL gmode = got == XY_G_REQUEST;
    BOOL crc = got != XY_NAK;
    strcpy(pl->pxp->szProtocol, XyVariantName(gmode ? XY_YMODEM_G : XY_YMODEM));

    if (!have) return EndBatch(pl, crc, gmode, sent);

    ULONG size = XyFormatHeader(&fi, data);
    if (size == 0) {
      pxf->finish(pxf->user, FALSE);
      XyCancel(pl);
      XyStatus(pl, "The file's name is too long for YMODEM");
      return XY_FILE_ERROR;
    }
    ULONG len = XyFrameBlock(frame, 0, data, size, crc);
    ULONG rc = SendFrame(pl, frame, len, TRUE, gmode, 0);
    if (rc == XY_DONE) {
      got = WaitRequest(pl, pl->pxo->block_wait, TRUE);
      if (got < 0) rc = XyEndedBy(pl, got, "request for the file's data");
    }
    if (rc == XY_DONE) {
      XyStatus(pl, "Sending");
      rc = SendData(pl, crc, 1024, gmode);
    }
    pxf->finish(pxf->user, rc == XY_DONE);
    if (rc != XY_DONE) return rc;
    sent++;
  }
}

ULONG XySend(const XY_IO* pio, XY_FILES* pxf, const XY_OPTIONS* pxo, XY_PROGRESS* pxp) {
  XY_LINK link;
  XyLinkInit(&link, pio, pxf, pxo, pxp, FALSE);
  return pxo->variant >= XY_YMODEM ? SendYmodem(&link) : SendXmodem(&link);
}
