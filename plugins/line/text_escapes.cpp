/*
 * text_escapes.cpp - decoding the dialog's escaped texts and writing single bytes.
 *
 * Decoding walks the text once; an escape consumes its backslash and what follows it, so the
 * result can only shrink. Unknown escapes and a lone backslash at the end stay as typed.
 */
#include <stdio.h>

#include "text_escapes.h"

static int HexValue(CHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ULONG DecodeEscapes(PCSZ text, BYTE* out, ULONG cbOut) {
  ULONG n = 0;
  const CHAR* p = text;

  while (*p != '\0' && n < cbOut) {
    BYTE b = (BYTE)*p++;
    if (b == '\\') {
      switch (*p) {
        case 'r':
          b = '\r';
          p++;
          break;
        case 'n':
          b = '\n';
          p++;
          break;
        case 't':
          b = '\t';
          p++;
          break;
        case '\\':
          p++;
          break;
        case 'x':
          if (HexValue(p[1]) >= 0) {
            int v = HexValue(p[1]);
            p += 2;
            if (HexValue(*p) >= 0) v = v * 16 + HexValue(*p++);
            b = (BYTE)v;
          }
          break;
        default:
          break;
      }
    }
    out[n++] = b;
  }
  return n;
}

void CharText(BYTE ch, CHAR text[CHAR_TEXT_LEN]) {
  switch (ch) {
    case '\r':
      snprintf(text, CHAR_TEXT_LEN, "'\\r'");
      return;
    case '\n':
      snprintf(text, CHAR_TEXT_LEN, "'\\n'");
      return;
    case '\t':
      snprintf(text, CHAR_TEXT_LEN, "'\\t'");
      return;
    case '\\':
      snprintf(text, CHAR_TEXT_LEN, "'\\\\'");
      return;
    default:
      break;
  }
  if (ch >= 0x20 && ch < 0x7F)
    snprintf(text, CHAR_TEXT_LEN, "'%c'", (char)ch);
  else
    snprintf(text, CHAR_TEXT_LEN, "'\\x%02x'", (unsigned)ch);
}
