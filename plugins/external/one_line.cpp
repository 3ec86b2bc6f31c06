/*
 * one_line.cpp - vsnprintf, then a cut that steps back over UTF-8 continuation bytes.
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
  /* Cut: the byte after the last kept one starts a character, or the text is cut there. */
  len = strlen(text);
  while (len > 0 && ((unsigned char)text[len] & 0xC0) == 0x80) len--;
  text[len] = '\0';
}
