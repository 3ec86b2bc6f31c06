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
 */
#include <string.h>

#include "echo_match.h"
#include "text_escapes.h"

static BOOL IsNewline(BYTE ch) { return ch == '\r' || ch == '\n'; }

/* The device's turn begins: only what it sends from now on can end a prompt of its own. */
static void StartDeviceTurn(PECHO_MATCH pm) {
  pm->turn = ECHO_DEVICE_TURN;
  PromptArm(&pm->prompt);
}
static BOOL IsBlank(BYTE ch) { return ch == ' ' || ch == '\t'; }

void EchoStart(PECHO_MATCH pm, BOOL verify, PCSZ prompt) {
  memset(pm, 0, sizeof *pm);
  pm->verify = verify ? TRUE : FALSE;
  PromptStart(&pm->prompt, prompt);
  /* What came before the first character sent is not its echo. */
  StartDeviceTurn(pm);
}

BOOL EchoSent(PECHO_MATCH pm, BYTE ch, BOOL line_end, ULONG line, ULONG column) {
  PECHO_ITEM pi;
  if (pm->count >= ECHO_MAX_PENDING) return FALSE;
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

static ULONG AnswerLineEnd(PECHO_MATCH pm, BYTE ch) {
  AnswerOldest(pm);
  pm->swallow = ch == '\r' ? '\n' : '\r';
  StartDeviceTurn(pm);
  return ECHO_LINE_END;
}

ULONG EchoReceived(PECHO_MATCH pm, BYTE ch) {
  const ECHO_ITEM* po;
  BYTE swallow = pm->swallow;
  BOOL ends_prompt = PromptEndsWith(&pm->prompt, ch);
  ULONG i, n;

  pm->swallow = 0;
  if (swallow != 0 && ch == swallow) return ECHO_OWN;
  if (pm->count == 0) return ECHO_OWN; /* nothing sent is waiting: it cannot be an echo */
  po = EchoOldest(pm);

  if (po->line_end) {
    if (IsNewline(ch)) return AnswerLineEnd(pm, ch);
    return ECHO_OWN;
  }
  /* A blank that ends ">>> " is the prompt's, not the echo of a line's first blank. */
  if (pm->turn == ECHO_DEVICE_TURN && (ch != po->ch || ends_prompt)) return ECHO_OWN;
  if (pm->turn == ECHO_AFTER_PROMPT && (IsNewline(ch) || (IsBlank(ch) && !IsBlank(po->ch))))
    return ECHO_OWN;
  pm->turn = ECHO_STRICT;
  if (ch == po->ch) {
    AnswerOldest(pm);
    return ECHO_ANSWER;
  }
  if (pm->verify) return ECHO_MISMATCH;
  n = PendingLineEnd(pm);
  if (IsNewline(ch) && n < pm->count) {
    for (i = 0; i < n; i++) AnswerOldest(pm);
    return AnswerLineEnd(pm, ch);
  }
  AnswerOldest(pm);
  return ECHO_ANSWER;
}

void EchoDeviceTurn(PECHO_MATCH pm) { StartDeviceTurn(pm); }

void EchoAfterPrompt(PECHO_MATCH pm) { pm->turn = ECHO_AFTER_PROMPT; }

void EchoForget(PECHO_MATCH pm) {
  pm->first = 0;
  pm->count = 0;
  pm->swallow = 0;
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
