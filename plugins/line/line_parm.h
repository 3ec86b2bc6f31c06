/*
 * line_parm.h - the line upload's settings block LINE_PARM and how it is stored.
 *
 * The block lies in the profile exactly as in memory, under application "Mirravane PIPs" and
 * key "Line Upload". Its first two fields are its own size and version. Later versions only
 * append fields, so a reader takes every field that lies wholly inside the stored size from a
 * version it knows and gives the others their defaults; a block shorter than its header or
 * than its own size, longer than this version's block, or of an unknown version is replaced by
 * the defaults. Every field is checked after reading: a number outside its range is read as
 * the nearest one inside (no unanswered characters as one, a time limit under MIN_TIME_LIMIT
 * as that), choices that name nothing fall back to the default, and the texts are always
 * terminated. Version 2 appended char_pause_us, so a pause after each character can be a
 * fraction of a millisecond (a fast line into a device a little slower than it); a version 1
 * block reads as whole ms. Version 3 gave the empty prompt a meaning: the prompts are learned
 * from the device; a block of an older version with prompt waiting and an empty prompt, which
 * waited for nothing, is read without prompt waiting, as it worked.
 */
#ifndef LINE_PARM_H
#define LINE_PARM_H

#include <os2.h>

#define LINE_PARM_VERSION 3

#define PRF_APPNAME "Mirravane PIPs"
#define PRF_KEYNAME "Line Upload"

/* line_end */
#define LINE_END_CR 0
#define LINE_END_LF 1
#define LINE_END_CRLF 2

/* wait: the bits may be combined */
#define WAIT_ECHO 0x1
#define WAIT_PROMPT 0x2

/* on_time_out */
#define TIME_OUT_GO_ON 0
#define TIME_OUT_STOP 1

#define MAX_PAUSE 9999       /* the pause fields take four digits of whole ms */
#define MAX_WINDOW 99        /* unanswered characters; the field takes two digits */
#define MAX_TIME_LIMIT 99999 /* five digits */
/* A wait must always end, so there is no "no limit"; and below 10 ms the limit would run out
 * before a character could come back at 1200 baud, or through a USB adapter's latency. */
#define MIN_TIME_LIMIT 10
#define PROMPT_LEN 32 /* text fields, terminator included */
#define SEND_TEXT_LEN 64

typedef struct _LINE_PARM {
  ULONG cb;                /* bytes of the block: sizeof(LINE_PARM) when written by this version */
  ULONG version;           /* LINE_PARM_VERSION */
  ULONG char_pause;        /* ms after each character sent, 0..MAX_PAUSE */
  ULONG line_pause;        /* ms after each line, once its waits are over, 0..MAX_PAUSE */
  ULONG line_end;          /* LINE_END_* */
  ULONG wait;              /* WAIT_* bits */
  ULONG window;            /* with echo waiting: characters that may be unanswered, 1..MAX_WINDOW */
  ULONG time_limit;        /* ms of silence from the device a wait allows, MIN_..MAX_TIME_LIMIT */
  ULONG on_time_out;       /* TIME_OUT_* */
  BOOL verify;             /* with echo waiting: each echo must equal what was sent */
  BOOL send_blanks;        /* the leading blanks (spaces, tabs) of each line are sent */
  BOOL show_echo;          /* what the device sends is shown on the terminal */
  CHAR prompt[PROMPT_LEN]; /* as typed, escapes undecoded; "": learned (version 3) */
  CHAR before[SEND_TEXT_LEN]; /* sent before the file, as typed */
  CHAR after[SEND_TEXT_LEN];  /* sent after it, as typed */
  ULONG char_pause_us;        /* version 2: and this many us more after each character, 0..999 */
} LINE_PARM, *PLINE_PARM;

static_assert(sizeof(LINE_PARM) == 212, "the stored settings block is 212 bytes on every build");

/* The pause after each character as its field shows it and takes it: whole milliseconds with
 * up to three decimals ("0.25", "2", "1.5"). */
#define PAUSE_TEXT_LEN 9 /* "9999.999" and the terminator */

/* The defaults: echo waiting with one character unanswered, verify, prompt waiting with the
 * prompt learned from the device (no prompt text), a time limit of 2000 ms that stops the
 * upload, CR as line ending, no pauses, leading blanks sent, echo shown. */
void LineParmDefaults(PLINE_PARM pp);

/* Fills *pp from cb stored bytes by the rules above; FALSE when the defaults were taken
 * because the bytes are no block this version can read (pp is filled either way). */
BOOL LineParmFromBytes(const void* data, ULONG cb, PLINE_PARM pp);

/* Keeps every field of *pp within what it may hold (also sets cb and version). */
void LineParmCheck(PLINE_PARM pp);

/* Reads the block from the user profile; the defaults when none is stored or it is unusable. */
void LoadLineParm(PLINE_PARM pp);

/* Writes the block to the user profile; FALSE when the profile could not be written. */
BOOL StoreLineParm(const LINE_PARM* pp);

/* The pause as text: "2", "0.25", "1.005". */
void PauseText(ULONG ms, ULONG us, CHAR text[PAUSE_TEXT_LEN]);

/* Reads a pause as a person types it: blanks, digits, an optional '.' and decimals (those past
 * the third are ignored), anything after that ignored too; a negative number is no pause, one
 * past MAX_PAUSE is MAX_PAUSE. FALSE, changing nothing, when the text holds no digit. */
BOOL PauseFromText(PCSZ text, ULONG* ms, ULONG* us);

/* The settings in seven lines of at most 76 characters, for the custom button's message. */
void DescribeLineParm(const LINE_PARM* pp, PSZ text, ULONG cbText);

#endif /* LINE_PARM_H */
