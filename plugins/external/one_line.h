/*
 * one_line.h - a message or a field's text made to fit: formatted, cut at the buffer's end
 * but never inside a UTF-8 character, so a cut name still shows as text.
 */
#ifndef ONE_LINE_H
#define ONE_LINE_H

#include <os2.h>

/* As snprintf into text[cb] (cb > 0), with a cut at a character's start. */
void Say(CHAR* text, ULONG cb, PCSZ format, ...) __attribute__((format(printf, 3, 4)));

#endif /* ONE_LINE_H */
