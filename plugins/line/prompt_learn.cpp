/*
 * prompt_learn.cpp - the tail of what the device shows, and the prompts it taught.
 *
 * Only bytes the device shows count: control sequences are dropped by DEVICE_CODES, CR and LF
 * begin the tail anew, a backspace takes its byte back. A tail longer than LEARN_TEXT_LEN - 1
 * is output, not a prompt, until the next newline.
 */
#include <string.h>

#include "prompt_learn.h"

void LearnStart(PPROMPT_LEARN pl) {
  memset(pl, 0, sizeof *pl);
  CodesStart(&pl->codes);
}

void LearnArm(PPROMPT_LEARN pl) {
  pl->newline = FALSE;
  pl->any = FALSE;
  pl->filled = 0;
  pl->too_long = FALSE;
}

void LearnFeed(PPROMPT_LEARN pl, BYTE ch) {
  ULONG code = CodesFeed(&pl->codes, ch);
  pl->any = TRUE;
  if (code == CODE_SILENT) return;
  if (code == CODE_EDIT) {
    if (ch == 0x08 && pl->filled > 0) pl->filled--;
    return;
  }
  if (ch == '\r' || ch == '\n') {
    pl->filled = 0;
    pl->too_long = FALSE;
    pl->newline = TRUE;
    return;
  }
  if (pl->filled + 1 >= LEARN_TEXT_LEN) {
    pl->too_long = TRUE;
    return;
  }
  pl->tail[pl->filled++] = ch;
}

static LONG Find(const PROMPT_LEARN* pl) {
  ULONG i;
  for (i = 0; i < pl->count; i++)
    if (pl->known_len[i] == pl->filled && memcmp(pl->known[i], pl->tail, pl->filled) == 0)
      return (LONG)i;
  return -1;
}

BOOL LearnSeen(const PROMPT_LEARN* pl) { return pl->newline && !pl->too_long && Find(pl) >= 0; }

BOOL LearnQuiet(PPROMPT_LEARN pl, BOOL after_line) {
  ULONG slot;
  if (after_line ? !pl->newline : !pl->any) return FALSE;
  if (pl->too_long) return FALSE;
  if (Find(pl) >= 0) return TRUE;
  /* Quiet after a bare newline is a busy device once it has shown a prompt of some text. */
  if (pl->filled == 0 && pl->count > 0) return FALSE;
  slot = pl->count < LEARN_MAX ? pl->count++ : pl->next++ % LEARN_MAX;
  memcpy(pl->known[slot], pl->tail, pl->filled);
  pl->known_len[slot] = pl->filled;
  return TRUE;
}
