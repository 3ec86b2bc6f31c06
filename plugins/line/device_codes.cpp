/*
 * device_codes.cpp - a small state machine over the device's control sequences.
 *
 * CSI (ESC [) collects parameter and intermediate bytes up to its final byte; the final byte
 * says whether the cursor moved (A-H, a, d, e, f, `, and the deletes and inserts P @ L M X)
 * or not (colours m, modes h and l, erasing K and J, which leave the cursor where it is). OSC
 * (ESC ]), DCS, PM and APC run to BEL or ESC \. ESC 7 and ESC 8 restore a cursor: a move.
 * Any other C0 control but BS, tab, CR and LF shows nothing.
 */
#include <string.h>

#include "device_codes.h"

#define ST_TEXT 0
#define ST_ESC 1    /* after ESC */
#define ST_CSI 2    /* after ESC [ */
#define ST_STRING 3 /* in an OSC or another string, until BEL or ESC \ */
#define ST_STRING_ESC 4

void CodesStart(PDEVICE_CODES pc) { pc->state = ST_TEXT; }

static ULONG CsiFinal(BYTE ch) {
  return strchr("ABCDEFGHadef`P@LMX", ch) != NULL ? CODE_EDIT : CODE_SILENT;
}

ULONG CodesFeed(PDEVICE_CODES pc, BYTE ch) {
  switch (pc->state) {
    case ST_ESC:
      if (ch == '[') {
        pc->state = ST_CSI;
        return CODE_SILENT;
      }
      if (ch == ']' || ch == 'P' || ch == '^' || ch == '_' || ch == 'X') {
        pc->state = ST_STRING;
        return CODE_SILENT;
      }
      if (ch == 0x1B) return CODE_SILENT;
      pc->state = ST_TEXT;
      return ch == '7' || ch == '8' || ch == 'M' || ch == 'D' || ch == 'E' ? CODE_EDIT
                                                                           : CODE_SILENT;
    case ST_CSI:
      if (ch == 0x1B) {
        pc->state = ST_ESC; /* a broken sequence: the new one counts */
        return CODE_SILENT;
      }
      if (ch >= 0x40 && ch <= 0x7E) {
        pc->state = ST_TEXT;
        return CsiFinal(ch);
      }
      if (ch < 0x20 && ch != 0x08 && ch != '\r' && ch != '\n') return CODE_SILENT;
      if (ch < 0x20) break; /* a control inside a sequence still acts; the sequence goes on */
      return CODE_SILENT;
    case ST_STRING:
      if (ch == 0x07) pc->state = ST_TEXT;
      if (ch == 0x1B) pc->state = ST_STRING_ESC;
      return CODE_SILENT;
    case ST_STRING_ESC:
      pc->state = ch == '\\' ? ST_TEXT : ST_STRING;
      return CODE_SILENT;
    default:
      break;
  }
  if (ch == 0x1B) {
    pc->state = ST_ESC;
    return CODE_SILENT;
  }
  if (ch == 0x08) return CODE_EDIT;
  if (ch == '\r' || ch == '\n' || ch == '\t') return CODE_TEXT;
  if (ch < 0x20 || ch == 0x7F) return CODE_SILENT;
  return CODE_TEXT;
}
