/*
 * line_upload.h - one line upload from its first byte to its last: pipSend's engine.
 *
 * The file is opened once through the host's stream services; where the stream can go back
 * to its start (a file) it is read to its end first, for the window's lines and bytes, and
 * then sent; a pipe or a FIFO is read only as it is sent. Every wait reads the device through the
 * host's ioSerTimedGetChar in slices of at most 100 ms and looks at the transfer window
 * between them, so Cancel and Pause are seen within 200 ms however long the wait; a pause is
 * slept in the same slices. The time limit of a wait counts only silent slices: any byte from
 * the device starts it again; but no wait lasts longer than ten times its limit in all, on the
 * platform's millisecond count (DosQuerySysInfo), however much the device sends.
 */
#ifndef LINE_UPLOAD_H
#define LINE_UPLOAD_H

#include <pip.h>

#include "line_parm.h"

/* The longest slice of any wait or pause, in ms. */
#define SLICE_MS 100

/* Sends the file at path (platform syntax) with the settings *pp. Returns 0 when the file was
 * sent to its end or the person cancelled, 1 when it could not start or was stopped; a stop
 * (a wait that ran out with "stop", a difference in the echo, a read error) is reported first
 * in one line through the host's dlgErrorMsg. */
LONG RunUpload(PIP_SOCKET* pps, PIP_PLUG* ppp, const LINE_PARM* pp, PCSZ path);

#endif /* LINE_UPLOAD_H */
