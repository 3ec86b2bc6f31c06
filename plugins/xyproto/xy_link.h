/*
 * xy_link.h - what the sender and the receiver share inside the engine: a transfer's record,
 * waiting for bytes while the progress stays current, the cancel sequence and the drain.
 *
 * Every wait is cut into slices of at most XY_SLICE_MS, and progress is reported between them
 * when XY_SLICE_MS have passed since the last report, so a stop is seen within that time
 * whatever the line does. Nothing here keeps state beyond the XY_LINK the caller owns.
 */
#ifndef XY_LINK_H
#define XY_LINK_H

#include "xy_block.h"
#include "xyproto.h"

#define XY_SLICE_MS 250
#define XY_CRC_TRIES 3 /* 'C' requests before an XMODEM receiver falls back to NAK */

/* Why a wait ended, beside a byte 0..255. */
#define XY_GOT_TIMEOUT (-1)
#define XY_GOT_ABORT (-2)  /* the line is gone */
#define XY_GOT_STOP (-3)   /* progress asked to stop */
#define XY_GOT_CANCEL (-4) /* the other side sent CAN CAN */

typedef struct _XY_LINK {
  const XY_IO* pio;
  XY_FILES* pxf;
  const XY_OPTIONS* pxo;
  XY_PROGRESS* pxp;
  ULONG last_report; /* now() of the last progress call */
} XY_LINK;

void XyLinkInit(XY_LINK* pl, const XY_IO* pio, XY_FILES* pxf, const XY_OPTIONS* pxo,
                XY_PROGRESS* pxp, BOOL receiving);

/* Reports progress now; FALSE when the transfer is to stop. */
BOOL XyReport(XY_LINK* pl);

/* The next byte within ms, or XY_GOT_TIMEOUT, XY_GOT_ABORT, XY_GOT_STOP. */
LONG XyGet(XY_LINK* pl, ULONG ms);

/* As XyGet, but a CAN followed by a second CAN within char_wait is XY_GOT_CANCEL; a CAN
 * followed by another byte counts as neither (the other byte is returned). */
LONG XyGetControl(XY_LINK* pl, ULONG ms);

/* Reads and drops bytes until the line has been quiet for quiet ms, at most limit ms. */
void XyDrain(XY_LINK* pl, ULONG quiet, ULONG limit);

/* Sends CAN x8 and BS x8 and drains what the other side still sends. */
void XyCancel(XY_LINK* pl);

/* Sets the status line (printf-style, cut to XY_STATUS_LEN - 1). */
void XyStatus(XY_LINK* pl, PCSZ format, ...) __attribute__((format(printf, 2, 3)));

/* The status and the result for a wait that ended on a non-byte: what stopped it. */
ULONG XyEndedBy(XY_LINK* pl, LONG got, PCSZ waiting_for);

#endif /* XY_LINK_H */
