/*
 * pipline.h - the line upload plug-in PIPLINE ("Line"): its dialog and control ids.
 *
 * What the plug-in does. It types a text file into a slow device (a MicroPython, Forth or
 * boot-loader prompt) line by line, paced by what the device sends back instead of by a
 * guessed delay, so a device with a small input buffer loses nothing and a fast one is not
 * kept waiting. Each line goes out with the chosen line ending (CR, LF or CR LF; the host's
 * text stream has already read the file's CR LF as LF), a last line without LF included, and
 * the leading blanks of each line may be left out for an interpreter that indents by itself.
 * After every character and after every line it may pause a set time; the character's pause
 * may be a fraction of a millisecond (0.25), which is owed until a whole one is due and then
 * slept, so a device a little slower than the line gets the bytes in small bursts at its pace.
 *
 * Echo waiting: a character goes out only while fewer than W sent characters are unanswered
 * by their echo; with verify each echo must equal what was sent, and a difference stops the
 * upload with "line N, column M: sent 'x', the device echoed 'y'". Prompt waiting: after a
 * line end the next line goes out only once what the device sent since ends with the prompt,
 * or one of several separated by '|' (">>> |... " for Python's two). With no prompt given the
 * prompts are learned: what the device shows after its last newline when it falls quiet
 * (300 ms) at the start (">>> ", "=> ", "bash-5.2$ ", nothing under Gforth's banner) and after
 * a line whose answer ends in something new (Python's "... ", bash's "> "); a learned prompt
 * ends later waits as soon as it shows. A quiet device that has shown a prompt of some text and
 * then only a newline is busy, not waiting. Each wait has a time limit counted from the
 * device's last byte, so a device busy printing is never hurried, and lasts ten times its limit
 * at most, so one that never stops talking cannot hold it; when it runs out the upload goes on
 * or stops ("after line 7: no prompt '>>> ' within 2000 ms"), as set. Before the first byte it
 * reads what the device is still printing until it has been quiet for 300 ms (3 s at most);
 * with a given prompt line 1 waits for the first prompt, and a device silent throughout gets
 * line 1 after a second, as one sitting at its prompt; with the prompt learned a silent device
 * is given the time limit to show its first words. The defaults (a fresh profile): echo waiting
 * with one character unanswered, verify, prompt waiting with the prompt learned, a limit of
 * 2000 ms that stops, CR as the line end. A text can be sent before the file and one after it
 * (escapes \r \n \t \\ and \xHH, e.g. \x05 and \x04 around a MicroPython paste); the text
 * before has a line's barrier of its own, and after a stop or Cancel nothing more is sent, the
 * text after included. The file is opened once: counted for the window only where its stream
 * can go back to its start, so a pipe or a FIFO is read once, as it is sent, with its total
 * unknown ("12 of unknown"). The transfer window shows the file, the line being sent and the
 * file bytes sent so far, and what the upload waits for, with Pause/Resume and Cancel, both seen
 * within 200 ms. What the device sends is shown on the terminal, once and in order; without
 * show echo the echo of what was sent is left out, but the device's replies, errors and prompts
 * are still shown. What the plug-in does not read stays with the host.
 *
 * How echoes are matched. Within a line every received byte answers the oldest unanswered
 * character. A line end is answered by the first CR or LF; the other half of a CR LF right
 * behind it is swallowed, and other bytes that come while a line end waits are the device's
 * reply (Forth's " ok", an error) - but a byte right after the line's echo that is neither a
 * newline nor a blank is a wrong echo of the line end. A line end is a barrier: the next line
 * starts only after its answer and, with prompt waiting, the prompt. After the answer the
 * device has its turn: its bytes up to the first one equal to the next line's first character
 * are its own (line ends, output, its prompt) and are not compared, and a byte that ends the
 * prompt text (of two bytes or more) is never taken for an echo, so the blank that ends ">>> "
 * is not the echo of an indented line's first blank. Once a waited-for prompt has come the
 * device waits for input: only its newlines and the indentation it adds are its own, anything
 * else is echo, so a wrong first character is a difference at once ('P' for 'p'). A line
 * editor's work is never a difference: control sequences (ESC [ ... , ESC ] ... BEL, bracketed
 * paste's ESC [ ? 2004 h, colours) are no echo; a backspace, a cursor move or a CR within the
 * line means the device redraws the line, and from then on in that line a byte equal to the
 * oldest character answers it and the others are the redraw's (Gforth draws the whole line
 * again after each key); a blank and a CR is readline wrapping the line at the screen's edge.
 * A redrawn line that never shows a character is a difference once the wait runs out, named by
 * what it showed instead. Without verify a wrong byte counts as the echo, and a newline where a
 * character was due answers the line up to its line end, so a device that dropped characters is
 * caught up with at the line's end. A wait that ran out and went on forgets what was unanswered
 * and gives the device its turn, so a late echo is not compared with the wrong character. The
 * beginning of a known prompt is never kept as an echo: when the device's bytes go on as the
 * prompt ("Router# " before a line "enable"), the echoes taken in it are given back, so the
 * prompt field matters even without prompt waiting.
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
