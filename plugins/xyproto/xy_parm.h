/*
 * xy_parm.h - the settings block XY_PARM of the XMODEM and YMODEM plug-ins and how it is stored.
 *
 * Each plug-in keeps its own block in the profile, exactly as in memory, under application
 * "Mirravane PIPs" and its key ("XMODEM", "YMODEM"). The first two fields are the block's own
 * size and version; later versions only append fields. A block shorter than its header or than
 * its own size, longer than this version's, or of an unknown version is replaced by the
 * defaults; fields wholly inside the stored size are taken, each held to its range, a variant
 * that is not the plug-in's falls back to its default. What to do with a received file that
 * exists is the host's setting, not this block's.
 */
#ifndef XY_PARM_H
#define XY_PARM_H

#include <os2.h>

#include "xyproto.h"

#define XY_PARM_VERSION 1
#define XY_PRF_APPNAME "Mirravane PIPs"

#define XY_MIN_START_WAIT 1 /* s */
#define XY_MAX_START_WAIT 999
#define XY_MIN_BLOCK_WAIT 1 /* s */
#define XY_MAX_BLOCK_WAIT 99
#define XY_MIN_CHAR_WAIT 100 /* ms */
#define XY_MAX_CHAR_WAIT 9999
#define XY_MIN_RETRIES 1
#define XY_MAX_RETRIES 99

typedef struct _XY_PARM {
  ULONG cb;         /* bytes of the block: sizeof(XY_PARM) when written by this version */
  ULONG version;    /* XY_PARM_VERSION */
  ULONG variant;    /* XY_CHECKSUM .. XY_YMODEM_G, one of the plug-in's own */
  ULONG start_wait; /* s a side waits for the other to begin */
  ULONG block_wait; /* s for a block's answer or the next block */
  ULONG char_wait;  /* ms between two bytes of a block */
  ULONG retries;    /* tries per block */
  BOOL cut_sub;     /* XMODEM receive: cut the SUB padding of the last block */
} XY_PARM, *PXY_PARM;

static_assert(sizeof(XY_PARM) == 32, "the stored settings block is 32 bytes on every build");

/* Which variants a plug-in offers, and its names. */
typedef struct _XY_KIND {
  PCSZ pszProtocol;    /* PlugName: "XMODEM", "YMODEM" */
  PCSZ pszDescription; /* PlugDescription */
  PCSZ pszKey;         /* the profile key */
  PCSZ pszTitle;       /* the options dialog's title, for its messages */
  ULONG first, last;   /* the variants it offers */
  ULONG def;           /* a fresh profile's */
} XY_KIND;

void XyParmDefaults(const XY_KIND* pk, PXY_PARM pp);
void XyParmCheck(const XY_KIND* pk, PXY_PARM pp);
/* Fills *pp from cb stored bytes; FALSE when the defaults were taken instead. */
BOOL XyParmFromBytes(const XY_KIND* pk, const void* data, ULONG cb, PXY_PARM pp);
void XyLoadParm(const XY_KIND* pk, PXY_PARM pp);
BOOL XyStoreParm(const XY_KIND* pk, const XY_PARM* pp);
/* The engine's options for the block. */
void XyParmOptions(const XY_PARM* pp, XY_OPTIONS* pxo);
/* The settings in a few lines of at most 76 characters. */
void XyDescribeParm(const XY_KIND* pk, const XY_PARM* pp, PSZ text, ULONG cbText);

#endif /* XY_PARM_H */
