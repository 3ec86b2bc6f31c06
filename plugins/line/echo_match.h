/*
 * echo_match.h - which received byte answers which sent character, and when the device's
 * prompt has come.
 *
 * ECHO_MATCH keeps the sent characters that no echo has answered yet, oldest first, and
 * classifies each received byte by the rules in pipline.h: the echo of the oldest one, the
 * answer to a line end, the device's own byte, or (with verify) a difference. It never answers
 * more than was sent and reads nothing but its own record. PROMPT_WATCH tells when what the
 * device sent since it was armed has ended with one of the prompts; once seen, it stays seen
 * until armed again, so a newline the device prints after "ok" does not undo it.
 */
#ifndef ECHO_MATCH_H
#define ECHO_MATCH_H

#include <os2.h>

#include "device_codes.h"
#include "line_parm.h"

#define PROMPT_MAX_ALTERNATIVES 8

/* The prompt text may name several prompts separated by '|' (">>> |... " for Python's two);
 * each is decoded apart, so "\x7c" is a '|' within one. */
typedef struct _PROMPT_WATCH {
  BYTE prompts[PROMPT_LEN]; /* the decoded alternatives, one after the other */
  ULONG start[PROMPT_MAX_ALTERNATIVES];
  ULONG len[PROMPT_MAX_ALTERNATIVES];
  ULONG count;
  ULONG longest;
  BYTE tail[PROMPT_LEN]; /* the last bytes fed (up to longest), oldest first */
  ULONG filled;
  BOOL armed;
  BOOL seen;
} PROMPT_WATCH, *PPROMPT_WATCH;

/* Sets the prompts from the escaped text; the watch starts disarmed. */
void PromptStart(PPROMPT_WATCH pw, PCSZ text);
/* Starts looking anew: nothing fed so far counts. An empty prompt is seen at once. */
void PromptArm(PPROMPT_WATCH pw);
void PromptDisarm(PPROMPT_WATCH pw);
/* Feeds one byte the device sent (ignored while disarmed); TRUE once a prompt was seen. */
BOOL PromptFeed(PPROMPT_WATCH pw, BYTE ch);
/* Feeds one byte, armed or not, and tells whether the bytes fed since it was armed now end
 * with a prompt of two bytes or more (a one-byte prompt cannot be told from an echo); the
 * watch's seen is left as it was. */
BOOL PromptEndsWith(PPROMPT_WATCH pw, BYTE ch);

/* More than MAX_WINDOW, a line end and the echoes that a prompt's beginning may take back. */
#define ECHO_MAX_PENDING 160

/* One sent character; a line end (CR, LF or CR LF) is one entry, whatever its bytes. */
typedef struct _ECHO_ITEM {
  BYTE ch; /* the byte sent; for a line end its first byte */
  BOOL line_end;
  ULONG line;   /* 1-based line of the file */
  ULONG column; /* 1-based column in the file's line; a line end's is the line's length + 1 */
} ECHO_ITEM, *PECHO_ITEM;

typedef struct _ECHO_MATCH {
  ECHO_ITEM pending[ECHO_MAX_PENDING]; /* a ring, oldest at first */
  ULONG first;
  ULONG count;
  BOOL verify;
  ULONG turn;          /* ECHO_STRICT, ECHO_DEVICE_TURN or ECHO_AFTER_PROMPT */
  BYTE swallow;        /* the other half of a CR LF that may follow a line end's answer, or 0 */
  PROMPT_WATCH prompt; /* the device's prompt, so that its end is never taken for an echo */
  /* While the device may be printing its prompt: the last bytes of its turn, how many of them
   * are a prompt's beginning, and how many echoes were taken within that beginning (taken
   * back when it turns out to be the prompt). */
  BOOL tracking;
  BOOL fresh_line; /* after a prompt: only a line the device began anew can be more prompt */
  BYTE turn_tail[PROMPT_LEN];
  ULONG turn_filled;
  ULONG prefix;
  ULONG tentative;
  ULONG tentative_turn; /* the turn before those echoes were taken */
  BOOL prompted;        /* the prompt came before the line end's answer (Forth's way) */
  DEVICE_CODES codes;   /* the device's control sequences, which are never echo */
  /* The device redraws the line being echoed (a line editor): its bytes are no longer
   * compared, and a byte equal to the oldest unanswered character answers it. */
  BOOL redrawn;
  /* A CR, or with verify a blank that differs from the oldest, whose meaning the next byte
   * tells: a CR LF is a newline, a CR before anything else a redraw, and a blank before a CR
   * is where a line editor wraps the line (it then writes the character over it); 0: none. */
  BYTE held;
  BOOL after_answer; /* the last byte that showed anything answered a character of the line */
  BYTE echoed;       /* with ECHO_MISMATCH: the byte the device sent instead */
  BOOL has_instead;  /* while redrawn: the device showed a byte that answered nothing */
  BYTE instead;      /* the last such byte */
  ULONG sent;        /* characters entered in all */
  ULONG answered;    /* characters answered in all; never more than sent */
} ECHO_MATCH, *PECHO_MATCH;

/* Whose the bytes before the next echo are. ECHO_DEVICE_TURN: the device's own up to the
 * first byte equal to the oldest that does not end its prompt. ECHO_AFTER_PROMPT: its CR, LF
 * and (unless the oldest is one) blanks; anything else is echo. */
#define ECHO_STRICT 0 /* every byte is an echo */
#define ECHO_DEVICE_TURN 1
#define ECHO_AFTER_PROMPT 2

/* What a received byte was. */
#define ECHO_ANSWER 1        /* the echo of the oldest unanswered character, which is answered */
#define ECHO_LINE_END 2      /* answered a line end (and any characters left before it) */
#define ECHO_OWN 3           /* the device's own byte: not compared, answers nothing */
#define ECHO_MISMATCH 4      /* with verify: differs from the oldest unanswered; nothing answered */
#define ECHO_LINE_END_TAIL 5 /* the other half of a CR LF that answered a line end */

/* prompt: the prompt text as typed (escaped, '|' between alternatives), or "". */
void EchoStart(PECHO_MATCH pm, BOOL verify, PCSZ prompt);

/* Enters a sent character; FALSE (and nothing entered) when ECHO_MAX_PENDING are unanswered. */
BOOL EchoSent(PECHO_MATCH pm, BYTE ch, BOOL line_end, ULONG line, ULONG column);

/* Classifies one received byte and answers what it answers. With ECHO_MISMATCH, echoed holds
 * the byte to name: it may be one received before (a held blank or CR). */
ULONG EchoReceived(PECHO_MATCH pm, BYTE ch);

/* The device has been quiet for a while: a held byte is what it is. ECHO_MISMATCH (with
 * verify; echoed set) or ECHO_OWN. */
ULONG EchoSilence(PECHO_MATCH pm);

/* What the device showed instead of the oldest unanswered character while it redrew the line,
 * for a wait that runs out; FALSE when nothing. */
BOOL EchoInstead(const ECHO_MATCH* pm, BYTE* ch);

/* What the device sends next, up to the echo of the next character, is its own: after a text
 * sent without echo matching (the text before the file). */
void EchoDeviceTurn(PECHO_MATCH pm);

/* The device's prompt has come after the line end: it waits for input, so what it sends now
 * is echo but for its newlines and the indentation some interpreters print by themselves. */
void EchoAfterPrompt(PECHO_MATCH pm);

/* Gives up on every unanswered character (a wait ran out and the upload goes on); the bytes up
 * to the echo of the next character sent are then the device's own, so a late echo is never
 * compared with the wrong character. */
void EchoForget(PECHO_MATCH pm);

/* The oldest unanswered character, or NULL when all are answered. */
const ECHO_ITEM* EchoOldest(const ECHO_MATCH* pm);

#endif /* ECHO_MATCH_H */
