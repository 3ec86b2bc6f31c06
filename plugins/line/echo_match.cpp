/*
 * echo_match.cpp - the echo rules and the prompt watch.
 *
 * One received byte is classified in a fixed order: the swallowed half of a CR LF; nothing
 * unanswered (the device's own); a line end waiting (answered by CR or LF, anything else is
 * the device's reply); the device's turn (skip up to the byte equal to the oldest) or the time
 * after its prompt (skip its newlines and indentation); else the strict echo. Without verify a
 * wrong byte still answers, and a CR or LF where a character was expected answers the whole line up
 * to its line end, so a device that dropped characters is caught up with at the line's end instead
 * of drifting for the rest of the file.
 *
 * While the device has its turn (after a line end's answer, or after its prompt once it
 * begins a new line) its bytes are followed as a possible prompt: a byte that continues the
 * beginning of a known prompt may still be taken for an echo, but only for the time being.
 * When the bytes go on as the prompt instead of as the line's echo, or complete it, those
 * echoes are taken back and the bytes were the device's; so "Router# " is never the echo of a
 * line that begins with 'R', and a line beginning with 'R' echoed at once is not held up.
 */
#include <string.h>

#include "echo_match.h"
#include "text_escapes.h"

static BOOL IsNewline(BYTE ch) { return ch == '\r' || ch == '\n'; }

/* A new line's echo, or none: nothing of the line before is held or redrawn. */
static void ForgetLine(PECHO_MATCH pm) {
  pm->redrawn = FALSE;
  pm->held = 0;
  pm->after_answer = FALSE;
  pm->has_instead = FALSE;
}

static void StartTracking(PECHO_MATCH pm, BOOL fresh_line) {
  pm->tracking = TRUE;
  pm->fresh_line = fresh_line;
  pm->turn_filled = 0;
  pm->prefix = 0;
  pm->tentative = 0;
}

/* The device's turn begins: only what it sends from now on can end a prompt of its own. */
static void StartDeviceTurn(PECHO_MATCH pm) {
  ForgetLine(pm);
  pm->turn = ECHO_DEVICE_TURN;
  PromptArm(&pm->prompt);
  StartTracking(pm, TRUE);
}
static BOOL IsBlank(BYTE ch) { return ch == ' ' || ch == '\t'; }

void EchoStart(PECHO_MATCH pm, BOOL verify, PCSZ prompt) {
  memset(pm, 0, sizeof *pm);
  pm->verify = verify ? TRUE : FALSE;
  CodesStart(&pm->codes);
  PromptStart(&pm->prompt, prompt);
  /* What came before the first character sent is not its echo. */
  StartDeviceTurn(pm);
}

BOOL EchoSent(PECHO_MATCH pm, BYTE ch, BOOL line_end, ULONG line, ULONG column) {
  PECHO_ITEM pi;
  if (pm->count + pm->tentative >= ECHO_MAX_PENDING) return FALSE; /* keeps what may be undone */
  pi = &pm->pending[(pm->first + pm->count) % ECHO_MAX_PENDING];
  pi->ch = ch;
  pi->line_end = line_end ? TRUE : FALSE;
  pi->line = line;
  pi->column = column;
  pm->count++;
  pm->sent++;
  return TRUE;
}

const ECHO_ITEM* EchoOldest(const ECHO_MATCH* pm) {
  return pm->count == 0 ? NULL : &pm->pending[pm->first];
}

static void AnswerOldest(PECHO_MATCH pm) {
  pm->first = (pm->first + 1) % ECHO_MAX_PENDING;
  pm->count--;
  pm->answered++;
}

/* Index (from the oldest) of the first unanswered line end, or count when there is none. */
static ULONG PendingLineEnd(const ECHO_MATCH* pm) {
  ULONG i;
  for (i = 0; i < pm->count; i++)
    if (pm->pending[(pm->first + i) % ECHO_MAX_PENDING].line_end) return i;
  return pm->count;
}

/* Gives the last n answers back: they were the device's bytes. */
static void TakeBack(PECHO_MATCH pm, ULONG n) {
  pm->first = (pm->first + ECHO_MAX_PENDING - n) % ECHO_MAX_PENDING;
  pm->count += n;
  pm->answered -= n;
}

/* The longest k for which the turn's last bytes are the first k of a prompt of two bytes or
 * more; *whole when those are all of one. */
static ULONG PromptBeginning(const ECHO_MATCH* pm, BOOL* whole) {
  const PROMPT_WATCH* pw = &pm->prompt;
  ULONG i, k, best = 0;
  *whole = FALSE;
  for (i = 0; i < pw->count; i++) {
    if (pw->len[i] < 2) continue;
    for (k = pw->len[i] < pm->turn_filled ? pw->len[i] : pm->turn_filled; k > 0 && k >= best; k--)
      if (memcmp(pm->turn_tail + pm->turn_filled - k, pw->prompts + pw->start[i], k) == 0) {
        if (k > best) *whole = FALSE;
        best = k;
        if (k == pw->len[i]) *whole = TRUE;
        break;
      }
  }
  return best;
}

#define TRACK_OTHER 0 /* no prompt grew by the byte */
#define TRACK_GREW 1  /* the byte continues the beginning of a prompt */
#define TRACK_WHOLE 2 /* the byte completes a prompt */

static ULONG Track(PECHO_MATCH pm, BYTE ch) {
  ULONG before = pm->prefix;
  BOOL whole;
  if (IsNewline(ch)) {
    pm->turn_filled = 0;
    pm->prefix = 0;
    pm->fresh_line = TRUE;
    return TRACK_OTHER;
  }
  if (!pm->fresh_line) return TRACK_OTHER;
  if (pm->turn_filled == sizeof pm->turn_tail) {
    memmove(pm->turn_tail, pm->turn_tail + 1, sizeof pm->turn_tail - 1);
    pm->turn_filled--;
  }
  pm->turn_tail[pm->turn_filled++] = ch;
  pm->prefix = PromptBeginning(pm, &whole);
  if (pm->prefix == 0 || pm->prefix != before + 1) return TRACK_OTHER;
  return whole ? TRACK_WHOLE : TRACK_GREW;
}

static ULONG AnswerLineEnd(PECHO_MATCH pm, BYTE ch) {
  AnswerOldest(pm);
  pm->swallow = ch == '\r' ? '\n' : '\r';
  StartDeviceTurn(pm);
  /* A device that showed its prompt before the newline ("ok" after the line) shows none after
   * it: a new line that begins like the prompt is the next line's echo. */
  if (pm->prompted) pm->tracking = FALSE;
  pm->prompted = FALSE;
  return ECHO_LINE_END;
}

/* The rules for one byte that shows something, after the held bytes are decided; may_hold:
 * the byte may be held to see what follows it. */
static ULONG Classify(PECHO_MATCH pm, BYTE ch, BOOL may_hold) {
  const ECHO_ITEM* po;
  BYTE swallow = pm->swallow;
  BOOL ends_prompt = PromptEndsWith(&pm->prompt, ch);
  ULONG turn = pm->turn, track = TRACK_OTHER;
  ULONG i, n;

  pm->swallow = 0;
  po = EchoOldest(pm);
  if (ends_prompt && po != NULL && po->line_end) pm->prompted = TRUE;
  if (pm->tracking) {
    track = Track(pm, ch);
    if (track == TRACK_OTHER && pm->tentative > 0) {
      pm->tentative = 0; /* no prompt after all: those were echoes, and the echo has begun */
      pm->tracking = FALSE;
    }
  }
  if (swallow != 0 && ch == swallow) return ECHO_LINE_END_TAIL;
  if (track == TRACK_WHOLE) {
    /* The device has printed its prompt: it waits for input, and what it sends now is echo. */
    TakeBack(pm, pm->tentative);
    pm->turn = ECHO_AFTER_PROMPT;
    StartTracking(pm, FALSE);
    return ECHO_OWN;
  }
  po = EchoOldest(pm);
  if (track == TRACK_GREW && pm->tentative > 0 && (po == NULL || po->line_end || ch != po->ch)) {
    /* It goes on as the prompt, not as the line: the echoes taken in it were its bytes. */
    TakeBack(pm, pm->tentative);
    pm->turn = pm->tentative_turn;
    pm->tentative = 0;
    return ECHO_OWN;
  }
  if (pm->count == 0) return ECHO_OWN; /* nothing sent is waiting: it cannot be an echo */
  po = EchoOldest(pm);

  if (po->line_end) {
    if (IsNewline(ch)) return AnswerLineEnd(pm, ch);
    /* Right after the line's last echo a device answers the line end with its newline, or
     * begins a reply with a blank (Forth's " ok"); anything else shown there is a wrong echo
     * of the line end. */
    if (pm->verify && pm->turn == ECHO_STRICT && !pm->redrawn && pm->after_answer && !IsBlank(ch) &&
        ch > ' ') {
      pm->echoed = ch;
      return ECHO_MISMATCH;
    }
    return ECHO_OWN;
  }
  if (pm->redrawn) {
    if (ch == po->ch) {
      AnswerOldest(pm);
      return ECHO_ANSWER;
    }
    if (ch > ' ') {
      pm->instead = ch;
      pm->has_instead = TRUE;
    }
    return ECHO_OWN;
  }
  /* Within the line's echo a CR may begin a CR LF or a redraw, and a wrong blank may be where
   * a line editor wraps: the next byte tells. */
  if (may_hold && pm->turn == ECHO_STRICT && ch == '\r') {
    pm->held = ch;
    return ECHO_OWN;
  }
  if (may_hold && pm->turn == ECHO_STRICT && pm->verify && IsBlank(ch) && ch != po->ch) {
    pm->held = ch;
    return ECHO_OWN;
  }
  /* A blank that ends ">>> " is the prompt's, not the echo of a line's first blank. */
  if (pm->turn == ECHO_DEVICE_TURN && (ch != po->ch || ends_prompt)) return ECHO_OWN;
  if (pm->turn == ECHO_AFTER_PROMPT && (IsNewline(ch) || (IsBlank(ch) && !IsBlank(po->ch))))
    return ECHO_OWN;
  /* After its prompt the device began a new line that begins like the prompt: more prompt. */
  if (pm->turn == ECHO_AFTER_PROMPT && track == TRACK_GREW && ch != po->ch) return ECHO_OWN;
  pm->turn = ECHO_STRICT;
  if (ch == po->ch) {
    AnswerOldest(pm);
    if (pm->tracking && track == TRACK_GREW) {
      if (pm->tentative++ == 0) pm->tentative_turn = turn;
    } else {
      pm->tracking = FALSE; /* the line's echo has begun */
    }
    return ECHO_ANSWER;
  }
  if (pm->verify) {
    pm->echoed = ch;
    return ECHO_MISMATCH;
  }
  n = PendingLineEnd(pm);
  if (IsNewline(ch) && n < pm->count) {
    for (i = 0; i < n; i++) AnswerOldest(pm);
    return AnswerLineEnd(pm, ch);
  }
  pm->tracking = FALSE;
  AnswerOldest(pm);
  return ECHO_ANSWER;
}

/* A held byte and the byte after it. */
static ULONG Decide(PECHO_MATCH pm, BYTE held, BYTE ch) {
  ULONG kind;
  if (held == '\r') {
    if (ch != '\n') {
      pm->redrawn = TRUE; /* back to the line's start, to draw it again */
      return Classify(pm, ch, TRUE);
    }
    kind = Classify(pm, '\r', FALSE); /* a newline where a character was due */
    if (pm->swallow == '\n') pm->swallow = 0;
    return kind;
  }
  if (ch == '\r') {
    pm->redrawn = TRUE; /* the line wraps: the character comes over the blank */
    return ECHO_OWN;
  }
  pm->echoed = held;
  return ECHO_MISMATCH;
}

ULONG EchoReceived(PECHO_MATCH pm, BYTE ch) {
  ULONG code = CodesFeed(&pm->codes, ch);
  BYTE held = pm->held;
  ULONG kind;

  if (code == CODE_SILENT) return ECHO_OWN;
  if (code == CODE_EDIT) {
    pm->held = 0;
    pm->after_answer = FALSE;
    if (pm->turn != ECHO_DEVICE_TURN) pm->redrawn = TRUE;
    return ECHO_OWN;
  }
  pm->held = 0;
  kind = held != 0 ? Decide(pm, held, ch) : Classify(pm, ch, TRUE);
  pm->after_answer = kind == ECHO_ANSWER;
  return kind;
}

ULONG EchoSilence(PECHO_MATCH pm) {
  BYTE held = pm->held;
  pm->held = 0;
  if (held == 0 || !pm->verify) return ECHO_OWN;
  pm->echoed = held;
  return ECHO_MISMATCH;
}

BOOL EchoInstead(const ECHO_MATCH* pm, BYTE* ch) {
  if (!pm->has_instead || pm->count == 0) return FALSE;
  *ch = pm->instead;
  return TRUE;
}

void EchoDeviceTurn(PECHO_MATCH pm) { StartDeviceTurn(pm); }

void EchoAfterPrompt(PECHO_MATCH pm) {
  ForgetLine(pm);
  pm->turn = ECHO_AFTER_PROMPT;
  StartTracking(pm, FALSE);
}

void EchoForget(PECHO_MATCH pm) {
  ForgetLine(pm);
  pm->first = 0;
  pm->count = 0;
  pm->swallow = 0;
  pm->prompted = FALSE;
  StartDeviceTurn(pm);
}

void PromptStart(PPROMPT_WATCH pw, PCSZ text) {
  CHAR part[PROMPT_LEN];
  ULONG used = 0, n;
  const CHAR* p = text;
  const CHAR* bar;

  memset(pw, 0, sizeof *pw);
  for (;;) {
    bar = strchr(p, '|');
    n = bar != NULL ? (ULONG)(bar - p) : (ULONG)strlen(p);
    if (n >= sizeof part) n = sizeof part - 1;
    memcpy(part, p, n);
    part[n] = '\0';
    n = DecodeEscapes(part, pw->prompts + used, sizeof pw->prompts - used);
    /* An empty alternative ("a||b", a '|' at either end) names no prompt. */
    if (n > 0 && pw->count < PROMPT_MAX_ALTERNATIVES) {
      pw->start[pw->count] = used;
      pw->len[pw->count] = n;
      pw->count++;
      used += n;
      if (n > pw->longest) pw->longest = n;
    }
    if (bar == NULL) break;
    p = bar + 1;
  }
}

void PromptArm(PPROMPT_WATCH pw) {
  pw->filled = 0;
  pw->armed = TRUE;
  pw->seen = pw->count == 0;
}

void PromptDisarm(PPROMPT_WATCH pw) {
  pw->armed = FALSE;
  pw->seen = FALSE;
}

/* Pushes the byte into the tail; TRUE when the tail now ends with one of the prompts of at
 * least min_len bytes. */
static BOOL PushTail(PPROMPT_WATCH pw, BYTE ch, ULONG min_len) {
  ULONG i;
  if (pw->count == 0) return FALSE;
  if (pw->filled == pw->longest) {
    memmove(pw->tail, pw->tail + 1, pw->longest - 1);
    pw->filled--;
  }
  pw->tail[pw->filled++] = ch;
  for (i = 0; i < pw->count; i++)
    if (pw->len[i] >= min_len && pw->filled >= pw->len[i] &&
        memcmp(pw->tail + pw->filled - pw->len[i], pw->prompts + pw->start[i], pw->len[i]) == 0)
      return TRUE;
  return FALSE;
}

BOOL PromptFeed(PPROMPT_WATCH pw, BYTE ch) {
  if (!pw->armed) return FALSE;
  if (pw->count == 0 || PushTail(pw, ch, 1)) pw->seen = TRUE;
  return pw->seen;
}

BOOL PromptEndsWith(PPROMPT_WATCH pw, BYTE ch) { return PushTail(pw, ch, 2); }
