/*
 * line_parm.cpp - the settings block: defaults, reading stored bytes, the profile, a summary.
 *
 * Reading starts from the defaults and overlays only the fields that lie wholly inside the
 * stored size, then checks each field; so an older, shorter block keeps what it has and a
 * damaged one can never carry a value the upload would misread. Nothing is ever read past the
 * bytes stored: the profile is queried into a buffer one byte larger than the block, which is
 * how a longer (newer or garbage) entry is recognised without reading it.
 */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "line_parm.h"

/* Where each field ends, in block order: a stored block of cb bytes holds the fields whose
 * end is at most cb. */
static const ULONG kFieldEnds[] = {
    offsetof(LINE_PARM, char_pause) + sizeof(ULONG),
    offsetof(LINE_PARM, line_pause) + sizeof(ULONG),
    offsetof(LINE_PARM, line_end) + sizeof(ULONG),
    offsetof(LINE_PARM, wait) + sizeof(ULONG),
    offsetof(LINE_PARM, window) + sizeof(ULONG),
    offsetof(LINE_PARM, time_limit) + sizeof(ULONG),
    offsetof(LINE_PARM, on_time_out) + sizeof(ULONG),
    offsetof(LINE_PARM, verify) + sizeof(BOOL),
    offsetof(LINE_PARM, send_blanks) + sizeof(BOOL),
    offsetof(LINE_PARM, show_echo) + sizeof(BOOL),
    offsetof(LINE_PARM, prompt) + PROMPT_LEN,
    offsetof(LINE_PARM, before) + SEND_TEXT_LEN,
    offsetof(LINE_PARM, after) + SEND_TEXT_LEN,
    offsetof(LINE_PARM, char_pause_us) + sizeof(ULONG),
};

#define HEADER_CB (2 * sizeof(ULONG))

void LineParmDefaults(PLINE_PARM pp) {
  memset(pp, 0, sizeof *pp);
  pp->cb = sizeof(LINE_PARM);
  pp->version = LINE_PARM_VERSION;
  pp->char_pause = 0;
  pp->line_pause = 0;
  pp->line_end = LINE_END_CR;
  pp->wait = WAIT_ECHO | WAIT_PROMPT;
  pp->window = 1;
  pp->time_limit = 2000;
  pp->on_time_out = TIME_OUT_STOP;
  pp->verify = TRUE;
  pp->send_blanks = TRUE;
  pp->show_echo = TRUE;
  pp->prompt[0] = '\0'; /* learned from the device */
}

static ULONG Clamp(ULONG value, ULONG low, ULONG high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

static void Terminate(CHAR* text, ULONG cb) { text[cb - 1] = '\0'; }

void LineParmCheck(PLINE_PARM pp) {
  LINE_PARM def;
  LineParmDefaults(&def);
  pp->cb = sizeof(LINE_PARM);
  pp->version = LINE_PARM_VERSION;
  pp->char_pause = Clamp(pp->char_pause, 0, MAX_PAUSE);
  pp->char_pause_us = Clamp(pp->char_pause_us, 0, 999);
  pp->line_pause = Clamp(pp->line_pause, 0, MAX_PAUSE);
  if (pp->line_end > LINE_END_CRLF) pp->line_end = def.line_end;
  pp->wait &= WAIT_ECHO | WAIT_PROMPT;
  pp->window = Clamp(pp->window, 1, MAX_WINDOW);
  pp->time_limit = Clamp(pp->time_limit, MIN_TIME_LIMIT, MAX_TIME_LIMIT);
  if (pp->on_time_out > TIME_OUT_STOP) pp->on_time_out = def.on_time_out;
  pp->verify = pp->verify ? TRUE : FALSE;
  pp->send_blanks = pp->send_blanks ? TRUE : FALSE;
  pp->show_echo = pp->show_echo ? TRUE : FALSE;
  Terminate(pp->prompt, sizeof pp->prompt);
  Terminate(pp->before, sizeof pp->before);
  Terminate(pp->after, sizeof pp->after);
}

BOOL LineParmFromBytes(const void* data, ULONG cb, PLINE_PARM pp) {
  LINE_PARM stored;
  ULONG header[2];
  ULONG i;

  if (data == NULL || cb < HEADER_CB || cb > sizeof(LINE_PARM)) {
    LineParmDefaults(pp);
    return FALSE;
  }
  LineParmDefaults(&stored);
  memcpy(&stored, data, cb); /* before pp is written: data may be pp itself */
  LineParmDefaults(pp);
  memcpy(header, &stored, sizeof header);
  if (header[0] != cb) return FALSE; /* the block does not know its own size: damaged */
  if (header[1] == 0 || header[1] > LINE_PARM_VERSION) return FALSE;

  /* A field cut by the stored size keeps its default whole, never half of each. */
  for (i = 0; i < sizeof kFieldEnds / sizeof kFieldEnds[0]; i++) {
    ULONG end = kFieldEnds[i];
    ULONG size = (i == 0 ? end - HEADER_CB : end - kFieldEnds[i - 1]);
    if (end > cb) memcpy((BYTE*)&stored + end - size, (const BYTE*)pp + end - size, size);
  }
  /* Before version 3 an empty prompt was seen at once: no prompt was waited for. */
  if (header[1] < 3 && cb >= offsetof(LINE_PARM, prompt) + PROMPT_LEN && stored.prompt[0] == '\0')
    stored.wait &= ~(ULONG)WAIT_PROMPT;
  memcpy(pp, &stored, sizeof stored);
  LineParmCheck(pp);
  return TRUE;
}

void LoadLineParm(PLINE_PARM pp) {
  BYTE buffer[sizeof(LINE_PARM) + 1];
  ULONG cb = sizeof buffer;

  if (!PrfQueryProfileData(HINI_USERPROFILE, PRF_APPNAME, PRF_KEYNAME, buffer, &cb)) cb = 0;
  LineParmFromBytes(buffer, cb, pp);
}

BOOL StoreLineParm(const LINE_PARM* pp) {
  LINE_PARM block;
  memcpy(&block, pp, sizeof block);
  LineParmCheck(&block);
  return PrfWriteProfileData(HINI_USERPROFILE, PRF_APPNAME, PRF_KEYNAME, &block, sizeof block);
}

void PauseText(ULONG ms, ULONG us, CHAR text[PAUSE_TEXT_LEN]) {
  size_t len;
  if (ms > MAX_PAUSE) ms = MAX_PAUSE;
  if (us > 999) us = 999;
  if (us == 0) {
    snprintf(text, PAUSE_TEXT_LEN, "%u", (unsigned)ms);
    return;
  }
  snprintf(text, PAUSE_TEXT_LEN, "%u.%03u", (unsigned)ms, (unsigned)us);
  len = strlen(text);
  while (text[len - 1] == '0') text[--len] = '\0';
}

BOOL PauseFromText(PCSZ text, ULONG* ms, ULONG* us) {
  const char* p = text;
  BOOL negative = FALSE, digits = FALSE;
  ULONG whole = 0, fraction = 0, scale = 100;

  while (*p == ' ' || *p == '\t') p++;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  for (; *p >= '0' && *p <= '9'; p++) {
    digits = TRUE;
    if (whole <= MAX_PAUSE) whole = whole * 10 + (ULONG)(*p - '0');
  }
  if (*p == '.')
    for (p++; *p >= '0' && *p <= '9'; p++, scale /= 10) {
      digits = TRUE;
      fraction += (ULONG)(*p - '0') * scale;
    }
  if (!digits) return FALSE;
  if (negative) whole = fraction = 0;
  if (whole > MAX_PAUSE) {
    whole = MAX_PAUSE;
    fraction = 0;
  }
  *ms = whole;
  *us = fraction;
  return TRUE;
}

static const char* LineEndName(ULONG line_end) {
  if (line_end == LINE_END_LF) return "LF";
  if (line_end == LINE_END_CRLF) return "CR LF";
  return "CR";
}

/* A stored text as the person typed it, quoted, or "nothing". */
static void Quoted(const CHAR* value, char* out, size_t cb) {
  if (value[0] == '\0')
    snprintf(out, cb, "nothing");
  else
    snprintf(out, cb, "'%s'", value);
}

void DescribeLineParm(const LINE_PARM* pp, PSZ text, ULONG cbText) {
  char echo[64], prompt[64], before[SEND_TEXT_LEN + 8], after[SEND_TEXT_LEN + 8];
  CHAR pause[PAUSE_TEXT_LEN];

  if (pp->wait & WAIT_ECHO)
    snprintf(echo, sizeof echo, "Waits for the echo (%u unanswered)%s.", (unsigned)pp->window,
             pp->verify ? " and verifies it" : "");
  else
    snprintf(echo, sizeof echo, "Does not wait for the echo.");
  if ((pp->wait & WAIT_PROMPT) && pp->prompt[0] == '\0')
    snprintf(prompt, sizeof prompt, "Waits for the prompt, learned from the device.");
  else if (pp->wait & WAIT_PROMPT)
    snprintf(prompt, sizeof prompt, "Waits for the prompt '%s'.", pp->prompt);
  else
    snprintf(prompt, sizeof prompt, "Does not wait for a prompt.");
  Quoted(pp->before, before, sizeof before);
  Quoted(pp->after, after, sizeof after);
  PauseText(pp->char_pause, pp->char_pause_us, pause);

  snprintf(text, cbText,
           "Lines end with %s; pauses %s ms per character, %u ms per line.\n"
           "%s\n"
           "%s\n"
           "A wait may last %u ms of silence, then the upload %s.\n"
           "Before: %s\n"
           "After: %s\n"
           "Leading blanks are %s; the echo is %s.",
           LineEndName(pp->line_end), pause, (unsigned)pp->line_pause, echo, prompt,
           (unsigned)pp->time_limit, pp->on_time_out == TIME_OUT_STOP ? "stops" : "goes on", before,
           after, pp->send_blanks ? "sent" : "left out", pp->show_echo ? "shown" : "not shown");
}
