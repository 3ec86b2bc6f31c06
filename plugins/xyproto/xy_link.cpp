/*
 * xy_link.cpp - waits in slices with progress between them, CAN CAN, the cancel sequence.
 *
 * A wait asks the line for at most XY_SLICE_MS at a time and measures what is left on the
 * caller's clock, so a line that returns early (a host that was told to stop) cannot make a
 * wait last longer or shorter than asked.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "xy_link.h"

void XyLinkInit(XY_LINK* pl, const XY_IO* pio, XY_FILES* pxf, const XY_OPTIONS* pxo,
                XY_PROGRESS* pxp, BOOL receiving) {
  pl->pio = pio;
  pl->pxf = pxf;
  pl->pxo = pxo;
  pl->pxp = pxp;
  memset(pxp, 0, sizeof *pxp);
  pxp->receiving = receiving;
  strcpy(pxp->szProtocol, XyVariantName(pxo->variant));
  pl->last_report = pio->now(pio->user);
  if (pxf != NULL) pxf->szWhy[0] = '\0';
}

BOOL XyReport(XY_LINK* pl) {
  pl->last_report = pl->pio->now(pl->pio->user);
  return pl->pio->progress(pl->pio->user, pl->pxp);
}

LONG XyGet(XY_LINK* pl, ULONG ms) {
  const XY_IO* pio = pl->pio;
  ULONG start = pio->now(pio->user);
  for (;;) {
    ULONG now = pio->now(pio->user);
    ULONG spent = now - start;
    if (now - pl->last_report >= XY_SLICE_MS && !XyReport(pl)) return XY_GOT_STOP;
    ULONG left = spent >= ms ? 0 : ms - spent;
    ULONG slice = left < XY_SLICE_MS ? left : XY_SLICE_MS;
    LONG got = pio->get(pio->user, slice);
    if (got >= 0) return got;
    if (got == XY_ABORT) return XY_GOT_ABORT;
    /* A line that gave up before its time (a host told to stop) is asked at once whether the
     * transfer goes on, so a stop wins over a time-out and no wait spins. */
    if (pio->now(pio->user) - now < slice && !XyReport(pl)) return XY_GOT_STOP;
    if (left <= XY_SLICE_MS) {
      if (!XyReport(pl)) return XY_GOT_STOP;
      if (pio->now(pio->user) - start >= ms) return XY_GOT_TIMEOUT;
    }
  }
}

LONG XyGetControl(XY_LINK* pl, ULONG ms) {
  LONG got = XyGet(pl, ms);
  if (got != XY_CAN) return got;
  LONG next = XyGet(pl, pl->pxo->char_wait);
  if (next == XY_CAN) return XY_GOT_CANCEL;
  return next;
}

void XyDrain(XY_LINK* pl, ULONG quiet, ULONG limit) {
  const XY_IO* pio = pl->pio;
  ULONG start = pio->now(pio->user);
  while (pio->now(pio->user) - start < limit)
    if (pio->get(pio->user, quiet) < 0) return;
}

void XyCancel(XY_LINK* pl) {
  static const BYTE kCancel[XY_CANCEL_LEN] = {XY_CAN, XY_CAN, XY_CAN, XY_CAN, XY_CAN, XY_CAN,
                                              XY_CAN, XY_CAN, XY_BS,  XY_BS,  XY_BS,  XY_BS,
                                              XY_BS,  XY_BS,  XY_BS,  XY_BS};
  pl->pio->put(pl->pio->user, kCancel, sizeof kCancel);
  XyDrain(pl, pl->pxo->char_wait, pl->pxo->block_wait);
}

void XyStatus(XY_LINK* pl, PCSZ format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(pl->pxp->szStatus, sizeof pl->pxp->szStatus, format, args);
  va_end(args);
}

ULONG XyEndedBy(XY_LINK* pl, LONG got, PCSZ waiting_for) {
  switch (got) {
    case XY_GOT_STOP:
      XyCancel(pl);
      XyStatus(pl, "Cancelled");
      return XY_CANCELLED;
    case XY_GOT_CANCEL:
      XyStatus(pl, "Cancelled by the %s", pl->pxp->receiving ? "sender" : "receiver");
      return XY_CANCELLED;
    case XY_GOT_ABORT:
      XyStatus(pl, "The line ended while waiting for %s", waiting_for);
      return XY_FAILED;
    default:
      XyCancel(pl);
      XyStatus(pl, "No %s", waiting_for);
      return XY_FAILED;
  }
}

void XyOptionsDefaults(XY_OPTIONS* pxo, ULONG variant) {
  pxo->variant = variant < XY_VARIANTS ? variant : XY_CRC;
  pxo->start_wait = 60000;
  pxo->block_wait = 10000;
  pxo->char_wait = 1000;
  pxo->retries = 10;
  pxo->cut_sub = TRUE;
}

PCSZ XyVariantName(ULONG variant) {
  static const char* const kNames[XY_VARIANTS] = {"XMODEM", "XMODEM-CRC", "XMODEM-1K", "YMODEM",
                                                  "YMODEM-g"};
  return variant < XY_VARIANTS ? kNames[variant] : "XMODEM";
}
