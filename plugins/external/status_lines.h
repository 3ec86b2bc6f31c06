/*
 * status_lines.h - the program's standard error turned into the transfer window's figures.
 *
 * The bytes are cut into lines at CR or LF (lrzsz redraws its progress with CR). lrzsz's lines
 * say which file moves ("Sending: NAME", "Receiving: NAME") and how far ("Bytes Sent: 1024/
 * 300000", "Bytes received: 1024/ 300000"); any other line is the program's word on what
 * happens and becomes the status, and the last of them is kept to say why a transfer failed.
 * Control characters of a line are shown as '?', so nothing the program writes can move the
 * terminal's cursor.
 */
#ifndef STATUS_LINES_H
#define STATUS_LINES_H

#include <pip.h>

#define STATUS_LINE_LEN 160

typedef struct _STATUS_READER {
  ULONG kind;                      /* EXT_STATUS_* */
  PCSZ const* files;               /* the files sent, as the user knows them; NULL receiving */
  ULONG cFiles;                    /* how many */
  CHAR line[STATUS_LINE_LEN];      /* the line being read */
  ULONG cb;                        /* its bytes so far (a longer line is cut) */
  CHAR lastWords[STATUS_LINE_LEN]; /* the last line that was no progress figure */
} STATUS_READER, *PSTATUS_READER;

void StatusStart(PSTATUS_READER pr, ULONG kind, PCSZ const* files, ULONG cFiles);

/* Takes cb bytes of the program's standard error; TRUE when a figure of *px changed. */
BOOL StatusFeed(PSTATUS_READER pr, const char* data, ULONG cb, PPIP_XFER px);

/* Ends the last line, one without CR or LF; TRUE when a figure changed. */
BOOL StatusFlush(PSTATUS_READER pr, PPIP_XFER px);

#endif /* STATUS_LINES_H */
