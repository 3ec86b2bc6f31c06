/*
 * pipline.h - the line upload plug-in PIPLINE ("Line"): its dialog and control ids.
 *
 * What the plug-in does. It types a text file into a slow device (a MicroPython, Forth or
 * boot-loader prompt) line by line, paced by what the device sends back instead of by a
 * guessed delay. After every character and after every line it may pause a set time; each
 * line goes out with the chosen line ending (CR, LF or CR LF; the host's text stream has
 * already read the file's CR LF as LF). With echo waiting, a character goes out only while
 * fewer than W sent characters are still unanswered by their echo, and with verify each echo
 * is compared with what was sent: a difference stops the upload with "line N, column M: sent
 * 'x', the device echoed 'y'". With prompt waiting, the next line goes out only once what the
 * device sent after the line end ends with the prompt text, or with one of several separated
 * by '|' (">>> |... " for Python's two prompts). Each wait has a time limit,
 * counted from the last byte the device sent, so a device that is busy printing is never
 * hurried; when it runs out the upload goes on or stops, as set. A text can be sent before
 * the file and one after it (with \r \n \t \\ and \xHH escapes, e.g. \x05 and \x04 around a
 * MicroPython paste), and the leading blanks of each line may be left out for an interpreter
 * that indents by itself. The transfer window shows the file, the line and byte counts and
 * what the upload waits for, with Pause/Resume and Cancel, both seen within 200 ms.
 *
 * How echoes are matched. Within a line every received byte answers the oldest unanswered
 * character (with verify it must equal it). A line end is answered by the first CR or LF; the
 * other half of a CR LF right behind it is swallowed, and other bytes that come while a line
 * end waits are the device's own reply (Forth's " ok", an error). After a line end's echo,
 * bytes up to the first one equal to the next line's first character are the device's own
 * (line ends, its prompt, its indentation, a paste mode's "=== ") and are not compared. A line
 * end is a barrier: the next line starts only after its echo and, with prompt waiting, the
 * prompt. What the device sends is shown on the terminal, once and in order, with show echo.
 *
 * This header holds #defines only: the resource script includes it too.
 */
#ifndef PIPLINE_H
#define PIPLINE_H

#define DLG_OPTIONS 100  /* "Line Upload Options" */
#define DLG_TRANSFER 101 /* "Line Upload" */

/* The options dialog: each label is the static text just before its field. */
#define TXT_CHAR_PAUSE 110
#define ENT_CHAR_PAUSE 111
#define TXT_LINE_PAUSE 112
#define ENT_LINE_PAUSE 113
#define TXT_LINE_END 114
#define RAD_CR 115
#define RAD_LF 116
#define RAD_CRLF 117
#define CHK_WAIT_ECHO 118
#define TXT_WINDOW 119
#define ENT_WINDOW 120
#define CHK_VERIFY 121
#define CHK_WAIT_PROMPT 122
#define TXT_PROMPT 123
#define ENT_PROMPT 124
#define TXT_TIME_LIMIT 125
#define ENT_TIME_LIMIT 126
#define TXT_ON_TIME_OUT 127
#define RAD_GO_ON 128
#define RAD_STOP 129
#define TXT_BEFORE 130
#define ENT_BEFORE 131
#define TXT_AFTER 132
#define ENT_AFTER 133
#define CHK_SEND_BLANKS 134
#define CHK_SHOW_ECHO 135

/* The transfer window. */
#define TXT_FILE 210
#define TXT_LINE 211
#define TXT_BYTES 212
#define TXT_WAIT 213
#define BTN_PAUSE 220

#endif /* PIPLINE_H */
