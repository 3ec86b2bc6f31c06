/*
 * xy_parm.cpp - the settings block: defaults, reading stored bytes, the profile, a summary.
 *
 * Reading starts from the defaults and overlays only the fields wholly inside the stored
 * size, then holds each to its range, so a damaged block can never carry a value the
 * transfer would misread. The profile is queried into a buffer one byte larger than the
 * block, which is how a longer entry is recognised without reading past it.
 */
#include <stdio.h>
#include <string.h>

#include "xy_parm.h"

#define HEADER_CB (2 * sizeof(ULONG))

void XyParmDefaults(const XY_KIND* pk, PXY_PARM pp) {
  memset(pp, 0, sizeof *pp);
  pp->cb = sizeof(XY_PARM);
  pp->version = XY_PARM_VERSION;
  pp->variant = pk->def;
  pp->start_wait = 60;
  pp->block_wait = 10;
  pp->char_wait = 1000;
  pp->retries = 10;
  pp->cut_sub = TRUE;
}

static ULONG Clamp(ULONG value, ULONG low, ULONG high) {
  return value < low ? low : value > high ? high : value;
}

void XyParmCheck(const XY_KIND* pk, PXY_PARM pp) {
  pp->cb = sizeof(XY_PARM);
  pp->version = XY_PARM_VERSION;
  if (pp->variant < pk->first || pp->variant > pk->last) pp->variant = pk->def;
  pp->start_wait = Clamp(pp->start_wait, XY_MIN_START_WAIT, XY_MAX_START_WAIT);
  pp->block_wait = Clamp(pp->block_wait, XY_MIN_BLOCK_WAIT, XY_MAX_BLOCK_WAIT);
  pp->char_wait = Clamp(pp->char_wait, XY_MIN_CHAR_WAIT, XY_MAX_CHAR_WAIT);
  pp->retries = Clamp(pp->retries, XY_MIN_RETRIES, XY_MAX_RETRIES);
  pp->cut_sub = pp->cut_sub ? TRUE : FALSE;
}

BOOL XyParmFromBytes(const XY_KIND* pk, const void* data, ULONG cb, PXY_PARM pp) {
  XY_PARM stored;
  ULONG header[2];

  XyParmDefaults(pk, &stored);
  if (data == NULL || cb < HEADER_CB || cb > sizeof(XY_PARM)) {
    *pp = stored;
    return FALSE;
  }
  memcpy(header, data, sizeof header);
  if (header[0] != cb || header[1] == 0 || header[1] > XY_PARM_VERSION) {
    *pp = stored;
    return FALSE;
  }
  /* Every field is one ULONG or BOOL of 4 bytes: a cut field keeps its default whole. */
  memcpy(&stored, data, cb - cb % 4);
  XyParmCheck(pk, &stored);
  *pp = stored;
  return TRUE;
}

void XyLoadParm(const XY_KIND* pk, PXY_PARM pp) {
  BYTE buffer[sizeof(XY_PARM) + 1];
  ULONG cb = sizeof buffer;
  if (!PrfQueryProfileData(HINI_USERPROFILE, XY_PRF_APPNAME, pk->pszKey, buffer, &cb)) cb = 0;
  XyParmFromBytes(pk, buffer, cb, pp);
}

BOOL XyStoreParm(const XY_KIND* pk, const XY_PARM* pp) {
  XY_PARM block = *pp;
  XyParmCheck(pk, &block);
  return PrfWriteProfileData(HINI_USERPROFILE, XY_PRF_APPNAME, pk->pszKey, &block, sizeof block);
}

void XyParmOptions(const XY_PARM* pp, XY_OPTIONS* pxo) {
  XyOptionsDefaults(pxo, pp->variant);
  pxo->start_wait = pp->start_wait * 1000;
  pxo->block_wait = pp->block_wait * 1000;
  pxo->char_wait = pp->char_wait;
  pxo->retries = pp->retries;
  pxo->cut_sub = pp->cut_sub;
}

void XyDescribeParm(const XY_KIND* pk, const XY_PARM* pp, PSZ text, ULONG cbText) {
  XY_PARM p = *pp;
  XyParmCheck(pk, &p);
  int n =
      snprintf(text, cbText,
               "%s: %s.\nWaits %lu s for the other side to begin, %lu s for a block,\n"
               "%lu ms within a block; %lu tries per block.",
               pk->pszProtocol, XyVariantName(p.variant), (unsigned long)p.start_wait,
               (unsigned long)p.block_wait, (unsigned long)p.char_wait, (unsigned long)p.retries);
  if (pk->last <= XY_1K && n > 0 && (ULONG)n < cbText)
    snprintf(text + n, cbText - (ULONG)n, "\nA received file's SUB padding is %s.",
             p.cut_sub ? "cut" : "kept");
}
