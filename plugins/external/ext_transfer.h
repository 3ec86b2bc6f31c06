/*
 * ext_transfer.h - one transfer program run with the line as its standard input and output.
 *
 * What the program writes goes out through ioSerPutData; what the line brings, taken from the
 * host's receive buffer, goes to the program's input; its standard error becomes the transfer
 * window's figures (status_lines.h). Between the two the host's loop runs (CoreLoop, or the
 * short waits of ioSerTimedGetChar), so the windows, a stop and the line are served throughout.
 * The window is updated when a figure changes and at least every 200 ms; an update answered
 * with NULL (Cancel, a stop, the line gone) stops the program and sends the protocol's abort.
 */
#ifndef EXT_TRANSFER_H
#define EXT_TRANSFER_H

#include <pip.h>

#include "ext_protocol.h"

#define RELAY_DONE 0      /* the program ended with status 0 */
#define RELAY_FAILED 1    /* it could not be run, or ended otherwise */
#define RELAY_CANCELLED 2 /* the transfer window said stop */

#define RELAY_REASON_LEN 80

typedef struct _RELAY_JOB {
  const EXT_PROTOCOL* pr;
  const char* const* argv; /* the program and its words, NULL-terminated */
  PCSZ dir;                /* the folder it runs in, NULL for ours */
  PCSZ const* files;       /* the files sent as the user knows them (status names), or NULL */
  ULONG cFiles;
} RELAY_JOB;

/* Runs the job. *px is the caller's, filled but for the figures; *pfWindow says whether the
 * transfer window is open, and it is opened here when it is not (it is left open). reason
 * gets one line for RELAY_FAILED and RELAY_CANCELLED, without the protocol's name. */
ULONG RunRelay(PIP_SOCKET* pps, const RELAY_JOB* pj, PPIP_XFER px, BOOL* pfWindow,
               CHAR reason[RELAY_REASON_LEN]);

#endif /* EXT_TRANSFER_H */
