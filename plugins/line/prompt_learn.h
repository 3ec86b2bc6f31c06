/*
 * prompt_learn.h - the device's prompts, learned from what it shows when it waits for input.
 *
 * With prompt waiting and no prompt given, the upload learns the prompts: what the device
 * showed after its last newline when it fell quiet, at the start (">>> " below Python's banner,
 * "=> ", "bash-5.2$ ", nothing below Gforth's banner) and after a line whose answer ended in
 * something not learned yet (Python's "... ", bash's "> "). A learned prompt ends the next
 * wait for it as soon as it shows, without waiting for the quiet again. Control sequences are
 * no part of a prompt's text (bash's ESC [ ? 2004 h). An empty prompt (the device waits right
 * after its newline) is learned only while no other is known: a device that has shown a prompt
 * and then falls quiet after a newline is busy, not waiting.
 */
#ifndef PROMPT_LEARN_H
#define PROMPT_LEARN_H

#include <os2.h>

#include "device_codes.h"

#define LEARN_MAX 8       /* prompts kept; a ninth replaces the oldest learned */
#define LEARN_TEXT_LEN 64 /* a longer line is output, never a prompt */

typedef struct _PROMPT_LEARN {
  DEVICE_CODES codes;
  BYTE tail[LEARN_TEXT_LEN]; /* shown since the last newline (or since armed) */
  ULONG filled;
  BOOL too_long; /* the line since the last newline is longer than a prompt */
  BOOL newline;  /* a newline came since armed */
  BOOL any;      /* anything came since armed */
  BYTE known[LEARN_MAX][LEARN_TEXT_LEN];
  ULONG known_len[LEARN_MAX];
  ULONG count;
  ULONG next; /* the slot a new prompt takes once all are used */
} PROMPT_LEARN, *PPROMPT_LEARN;

void LearnStart(PPROMPT_LEARN pl);
/* Starts a new look at what the device shows. */
void LearnArm(PPROMPT_LEARN pl);
void LearnFeed(PPROMPT_LEARN pl, BYTE ch);
/* After a line: a newline came since armed, and what came after the last one is a learned
 * prompt. */
BOOL LearnSeen(const PROMPT_LEARN* pl);
/* The device fell quiet. after_line: a newline must have come since armed (else, at the start,
 * anything shown counts, and nothing shown teaches nothing). TRUE when what it shows last is
 * (now) a learned prompt. */
BOOL LearnQuiet(PPROMPT_LEARN pl, BOOL after_line);

#endif /* PROMPT_LEARN_H */
