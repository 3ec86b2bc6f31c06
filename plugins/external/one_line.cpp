/*
 * one_line.cpp - vsnprintf, then a cut that drops a last character left incomplete.
 */
#include "one_line.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

void Say(CHAR* text, ULONG cb, PCSZ format, ...) {
  va_list args;
  int n;
  size_t len;
  if (cb == 0) return;
  va_start(args, format);
  n = vsnprintf(text, cb, format, args);
  va_end(args);
  if (n < 0) {
    text[0] = '\0';
    return;
  }
  if ((ULONG)n < cb) return;
  /* Cut: a last character whose lead byte promises more bytes than were kept goes whole. */
  len = strlen(text);
  {
    size_t lead = len, need = 1;
    unsigned char c;
    while (lead > 0 && ((unsigned char)text[lead - 1] & 0xC0) == 0x80) lead--;
    if (lead == 0) return;
    c = (unsigned char)text[lead - 1];
    if (c >= 0xF0)
      need = 4;
    else if (c >= 0xE0)
      need = 3;
    else if (c >= 0xC0)
      need = 2;
    if (len - (lead - 1) < need) text[lead - 1] = '\0';
  }
}
