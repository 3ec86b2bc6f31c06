/*
 * xy_host.h - one transfer through the host's socket: the engine's line and files bound to
 * the PIP_SOCKET services, and the host's transfer window kept current.
 *
 * The line is ioSerTimedGetChar and ioSerPutData; progress goes to dlgTransferWin (UPDATE once
 * per block and on every wait's slice), whose NULL stops the transfer with the cancel sequence;
 * without a window CoreLoop runs instead. Files are read with fopen "rb" and fread, and written
 * only with fopen "wb", fwrite and fclose, fclose being the word that a file is whole: a file
 * that did not come whole is left open, and the host drops it when pipReceive returns.
 */
#ifndef XY_HOST_H
#define XY_HOST_H

#include <pip.h>

#include "xy_parm.h"

/* Sends the files: names is the NULL-terminated list (one name for XMODEM). Non-zero when
 * the transfer failed or was cancelled; its reason went to dlgErrorMsg and the window. */
LONG XyHostSend(PIP_SOCKET* pps, const XY_PARM* pp, PSZ* names);

/* Receives into the download folder; xmodemName names an XMODEM file. */
LONG XyHostReceive(PIP_SOCKET* pps, const XY_PARM* pp, PCSZ xmodemName);

/* The last part of a platform or Linux path: what YMODEM sends as the file's name. */
PCSZ XyBaseName(PCSZ path);

#endif /* XY_HOST_H */
