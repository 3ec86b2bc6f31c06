/*
 * text_escapes.h - the escapes of the texts a person types into the options dialog, and how a
 * single byte is written in messages and in the transfer window.
 *
 * The escapes are \r \n \t \\ and \x followed by one or two hex digits; any other backslash is
 * an ordinary character, so a text typed without escapes in mind is sent as it reads. The
 * same language writes bytes back: 'p', '\r', '\x05'.
 */
#ifndef TEXT_ESCAPES_H
#define TEXT_ESCAPES_H

#include <os2.h>

/* Decodes the NUL-terminated text into out (at most cbOut bytes) and returns the count of
 * bytes written. The result is never longer than the text, so a buffer of its length always
 * suffices; what does not fit in cbOut is left out. */
ULONG DecodeEscapes(PCSZ text, BYTE* out, ULONG cbOut);

#define CHAR_TEXT_LEN 9 /* "'\x05'" and the terminator, with room to spare */

/* The byte in quotes, escaped where it is not printable: 'p', '\r', '\\', '\xfe'. */
void CharText(BYTE ch, CHAR text[CHAR_TEXT_LEN]);

#endif /* TEXT_ESCAPES_H */
