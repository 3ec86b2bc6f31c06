/*
 * device_codes.h - what each byte a device sends does to the line it shows: text, a newline,
 * a move of the cursor (a line editor redrawing), or part of a control sequence that shows
 * nothing at the cursor.
 *
 * A device with a line editor (readline in Python and bash, Gforth's own) answers a typed
 * character with more than its echo: backspaces and the line again, a blank and a CR where the
 * line wraps, escape sequences that move the cursor, erase or switch modes (ESC [ ? 2004 h).
 * DEVICE_CODES follows ESC [ ... final, ESC ] ... BEL or ESC \, and ESC with one byte, so that
 * no byte of a sequence is ever taken for an echo or a prompt's text.
 */
#ifndef DEVICE_CODES_H
#define DEVICE_CODES_H

#include <os2.h>

typedef struct _DEVICE_CODES {
  ULONG state; /* within a sequence, or not */
} DEVICE_CODES, *PDEVICE_CODES;

#define CODE_TEXT 1   /* a byte shown at the cursor, or CR, LF, tab: the caller's to judge */
#define CODE_EDIT 2   /* the cursor moved back or elsewhere: backspace, or a sequence ended */
#define CODE_SILENT 3 /* shows nothing and moves nothing: within a sequence, a bell, a mode */

void CodesStart(PDEVICE_CODES pc);
ULONG CodesFeed(PDEVICE_CODES pc, BYTE ch);

#endif /* DEVICE_CODES_H */
