/*
 * line_upload.cpp - the line upload's engine.
 *
 * Every byte the plug-in reads from the device goes through Take: shown when echo is shown,
 * classified by the echo matcher when echo waiting is on, fed to the prompt watch while a line
 * end waits for its prompt. Every byte it sends goes through Put, which first serves the host
 * (CoreLoop), notices Cancel and holds while paused. Waits and pauses never block longer than
 * one slice; each ends in one of three ways: done, ran out (go on or stop, as set), or the
 * upload is over (Cancel, a stop). Nothing the device sends is read twice or dropped: what is
 * read is shown at once, what is not read stays with the host.
 */
#include <stdio.h>
#include <string.h>

#include "echo_match.h"
#include "line_upload.h"
#include "prompt_learn.h"
#include "line_windows.h"
#include "pipline.h"
#include "text_escapes.h"

#define UNTIL_ROOM 1    /* fewer than W characters unanswered */
#define UNTIL_BARRIER 2 /* the line end answered and, with prompt waiting, the prompt seen */

#define DRAIN_MAX 4096 /* bytes taken at most in one drain, so a flood cannot hold the upload */
#define SETTLE_MS 300  /* the quiet that tells a device has finished printing at the start */
#define SETTLE_MAX_MS (10 * SETTLE_MS) /* the start's reading ends by then, quiet or not */
/* A wait's time limit counts silence, so a device busy printing is never hurried; but one that
 * never stops talking (a log, a flood) must not hold the upload for ever: a wait also runs out
 * once it has lasted LOUD_FACTOR times its limit, however much arrived meanwhile. */
#define LOUD_FACTOR 10
#define PROMPT_SHOWN 18 /* characters of the prompt a reason quotes */
/* A device quiet at the start is given this long (or the time limit, if shorter) to show its
 * first prompt before line 1 goes out anyway: it is most likely at its prompt already, or it is
 * one that shows a prompt only after a line (Forth's "ok"). */
#define SILENT_START_MS 1000
/* With the prompt learned: the quiet after which what the device shows last is taken for its
 * prompt (at most half the time limit). */
#define QUIET_MS 300

typedef struct _LINE_UPLOAD {
  PIP_SOCKET* pps;
  LINE_PARM parm; /* the settings as they were when the upload began */
  HWND hwnd;      /* the transfer window; NULLHANDLE once it is gone */
  BOOL paused;    /* toggled by the window's Pause/Resume */
  BOOL reading;   /* the device is read at all: echo shown or something waited for */
  BOOL matching;  /* the echo matcher follows the line: to wait for it, or to hide it */
  ECHO_MATCH echo;
  PROMPT_WATCH prompt;
  BOOL learning; /* prompt waiting with no prompt given: the device's are learned */
  PROMPT_LEARN learn;
  BOOL learned_now; /* the current wait ended on a quiet that taught (or showed) a prompt */
  BYTE line_end[2];
  ULONG cb_line_end;
  ULONG line;          /* the file's line being sent, 1-based; 0 before the first */
  ULONG lines;         /* lines in the file */
  ULONG bytes;         /* file bytes done (sent or left out): the window's "File bytes" */
  ULONG total;         /* file bytes in all */
  BOOL counted;        /* lines and total are known: the file could be read twice */
  ULONG wait_line;     /* the line whose end the barrier waits for; 0 before line 1 */
  BOOL after_before;   /* the barrier before line 1 waits for the answer to the text before */
  BOOL before_no_line; /* that text ends no line: the device has no line to answer */
  BOOL at_start;       /* the barrier before line 1 waits for the first prompt */
  ULONG pause_owed_us; /* fractions of a ms of the character pause, not slept yet */
  ULONG received;      /* bytes read from the device */
  BOOL gave_up;        /* the current wait ran out and the upload went on */
  BOOL cancelled;
  BOOL stopped;
  CHAR message[200]; /* why it stopped */
  CHAR shown_wait[64];
} LINE_UPLOAD, *PLINE_UPLOAD;

static BOOL Going(PLINE_UPLOAD pu) {
  if (pu->cancelled || pu->stopped) return FALSE;
  if (pu->hwnd == NULLHANDLE || !WinIsWindow(pu->pps->hab, pu->hwnd)) {
    pu->hwnd = NULLHANDLE;
    pu->cancelled = TRUE;
    return FALSE;
  }
  return TRUE;
}

static void ShowWait(PLINE_UPLOAD pu, PCSZ text) {
  if (pu->hwnd == NULLHANDLE || strcmp(pu->shown_wait, text) == 0) return;
  snprintf(pu->shown_wait, sizeof pu->shown_wait, "%s", text);
  WinSetDlgItemText(pu->hwnd, TXT_WAIT, text);
}

static void ShowCount(PLINE_UPLOAD pu, ULONG id, ULONG done, ULONG all) {
  CHAR buf[48];
  if (pu->counted)
    snprintf(buf, sizeof buf, "%u of %u", (unsigned)done, (unsigned)all);
  else
    snprintf(buf, sizeof buf, "%u of unknown", (unsigned)done);
  WinSetDlgItemText(pu->hwnd, id, buf);
}

static void ShowCounts(PLINE_UPLOAD pu) {
  if (pu->hwnd == NULLHANDLE) return;
  ShowCount(pu, TXT_LINE, pu->line, pu->lines);
  ShowCount(pu, TXT_BYTES, pu->bytes, pu->total);
}

static void Stop(PLINE_UPLOAD pu) { pu->stopped = TRUE; }

/* The platform's millisecond count; only differences of two are used. */
static ULONG NowMs(void) {
  ULONG ms = 0;
  DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
  return ms;
}

/* The device showed got where the oldest unanswered character was due: the upload stops. */
static void Difference(PLINE_UPLOAD pu, BYTE got) {
  const ECHO_ITEM* po = EchoOldest(&pu->echo);
  CHAR sent_text[CHAR_TEXT_LEN], got_text[CHAR_TEXT_LEN];
  if (po == NULL) return;
  CharText(po->ch, sent_text);
  CharText(got, got_text);
  snprintf(pu->message, sizeof pu->message, "line %u, column %u: sent %s, the device echoed %s",
           (unsigned)po->line, (unsigned)po->column, sent_text, got_text);
  Stop(pu);
}

static void Take(PLINE_UPLOAD pu, BYTE ch) {
  ULONG kind = ECHO_OWN;
  BOOL echo;

  pu->received++;
  if (pu->learning) LearnFeed(&pu->learn, ch);
  /* A difference answers nothing: the oldest is still the character it names. */
  if (pu->matching) kind = EchoReceived(&pu->echo, ch);
  /* Without show echo only the echo of what was sent is hidden: anything else the device
   * says (a reply, an error, its prompt) is shown, once and in order. */
  echo = kind == ECHO_ANSWER || kind == ECHO_LINE_END || kind == ECHO_LINE_END_TAIL;
  if (pu->parm.show_echo || !echo) pu->pps->ioConPutChar((CHAR)ch);
  if ((pu->parm.wait & WAIT_ECHO) && kind == ECHO_MISMATCH) {
    Difference(pu, pu->echo.echoed);
    return;
  }
  /* The echo of the line's own characters is no part of what the prompt follows (when the
   * echo is only followed to hide it, the prompt sees every byte, as it always did). */
  if (kind != ECHO_ANSWER || !(pu->parm.wait & WAIT_ECHO)) PromptFeed(&pu->prompt, ch);
}

/* Takes what waits in the host's buffer, without waiting. */
static void Drain(PLINE_UPLOAD pu) {
  ULONG n;
  LONG c;
  if (!pu->reading) return;
  for (n = 0; n < DRAIN_MAX && !pu->stopped && pu->pps->ioSerQueryAvail() > 0; n++) {
    c = pu->pps->ioSerGetChar();
    if (c >= 0 && c <= 255) Take(pu, (BYTE)c);
  }
}

/* The host's timed read; a host without one is read the plain way, once before and once
 * after the slice is slept. 256 when nothing came. */
static LONG TimedGetChar(PIP_SOCKET* pps, ULONG ms) {
  if (pps->ioSerTimedGetChar != NULL) return pps->ioSerTimedGetChar(ms);
  pps->CoreLoop();
  if (pps->ioSerQueryAvail() > 0) return pps->ioSerGetChar();
  DosSleep(ms);
  pps->CoreLoop();
  return pps->ioSerQueryAvail() > 0 ? pps->ioSerGetChar() : 256;
}

/* One slice in which nothing is sent: the device is read (or, when nothing is read, the host
 * served and the slice slept). TRUE when a byte came. */
static BOOL Slice(PLINE_UPLOAD pu, ULONG ms) {
  LONG c;
  if (!pu->reading) {
    pu->pps->CoreLoop();
    DosSleep(ms);
    return FALSE;
  }
  c = TimedGetChar(pu->pps, ms);
  if (c < 0 || c > 255) return FALSE;
  Take(pu, (BYTE)c);
  return TRUE;
}

/* While the person has paused the upload: the device is still read, nothing is sent and no
 * time limit runs. */
static BOOL Hold(PLINE_UPLOAD pu) {
  CHAR before[sizeof pu->shown_wait];
  if (!pu->paused) return Going(pu);
  memcpy(before, pu->shown_wait, sizeof before);
  while (pu->paused && Going(pu)) {
    ShowWait(pu, "you (Resume goes on)");
    Slice(pu, SLICE_MS);
  }
  ShowWait(pu, before);
  return Going(pu);
}

static BOOL Satisfied(PLINE_UPLOAD pu, ULONG until) {
  BOOL echo = (pu->parm.wait & WAIT_ECHO) != 0;
  if (until == UNTIL_ROOM) return !echo || pu->echo.count < pu->parm.window;
  if (pu->gave_up) return TRUE;
  if (echo && pu->echo.count > 0) return FALSE;
  if ((pu->parm.wait & WAIT_PROMPT) == 0) return TRUE;
  if (pu->learning) return pu->learned_now || LearnSeen(&pu->learn);
  return pu->prompt.seen;
}

/* What the window says the upload waits for. */
static void ShowWhatIsAwaited(PLINE_UPLOAD pu) {
  CHAR text[sizeof pu->shown_wait], ch[CHAR_TEXT_LEN];
  const ECHO_ITEM* po = EchoOldest(&pu->echo);
  if ((pu->parm.wait & WAIT_ECHO) && po != NULL) {
    if (po->line_end)
      snprintf(text, sizeof text, "echo of the line end");
    else {
      CharText(po->ch, ch);
      snprintf(text, sizeof text, "echo of %s", ch);
    }
  } else if (pu->learning)
    snprintf(text, sizeof text, "the device's prompt");
  else
    snprintf(text, sizeof text, "prompt '%s'", pu->parm.prompt);
  ShowWait(pu, text);
}

/* The wait ran out: the reason, then on or stop as set. loud: it ran out by its whole length
 * while the device kept sending, not by a silence. */
static BOOL RanOut(PLINE_UPLOAD pu, BOOL loud) {
  const ECHO_ITEM* po = EchoOldest(&pu->echo);
  CHAR where[48], what[64], how[64], ch[CHAR_TEXT_LEN];
  unsigned limit = (unsigned)pu->parm.time_limit;
  BYTE instead;

  /* A line editor that redrew the line showed something else where the character was due:
   * that is the difference, not a missing echo. */
  if ((pu->parm.wait & WAIT_ECHO) && pu->echo.verify && po != NULL && !po->line_end &&
      EchoInstead(&pu->echo, &instead)) {
    Difference(pu, instead);
    return FALSE;
  }
  if ((pu->parm.wait & WAIT_ECHO) && po != NULL) {
    if (po->line_end) {
      snprintf(where, sizeof where, "line %u", (unsigned)po->line);
      snprintf(what, sizeof what, "no echo of the line end");
    } else {
      CharText(po->ch, ch);
      snprintf(where, sizeof where, "line %u, column %u", (unsigned)po->line, (unsigned)po->column);
      snprintf(what, sizeof what, "no echo of %s", ch);
    }
  } else {
    if (pu->wait_line != 0)
      snprintf(where, sizeof where, "after line %u", (unsigned)pu->wait_line);
    else if (pu->after_before)
      snprintf(where, sizeof where, "after the text before");
    else
      snprintf(where, sizeof where, "before line 1");
    /* A long prompt is cut, so the reason fits one line of the message box (76 columns). */
    if (pu->learning)
      snprintf(what, sizeof what, "no prompt");
    else if (strlen(pu->parm.prompt) > PROMPT_SHOWN)
      snprintf(what, sizeof what, "no prompt '%.*s...'", PROMPT_SHOWN - 3, pu->parm.prompt);
    else
      snprintf(what, sizeof what, "no prompt '%s'", pu->parm.prompt);
  }
  if (loud)
    snprintf(how, sizeof how, "in %u ms of output", limit * LOUD_FACTOR);
  else
    snprintf(how, sizeof how, "within %u ms", limit);
  snprintf(pu->message, sizeof pu->message, "%s: %s %s", where, what, how);
  /* No first prompt is no sign of trouble: the device may be at its prompt already, or show
   * one only after a line. Line 1 goes out. */
  if (pu->parm.on_time_out == TIME_OUT_STOP && !pu->at_start) {
    Stop(pu);
    return FALSE;
  }
  pu->message[0] = '\0';
  EchoForget(&pu->echo);
  pu->gave_up = TRUE;
  return TRUE;
}

/* Reads the device until the condition holds; FALSE when the upload is over. The wait runs
 * out after time_limit ms without a byte, or after LOUD_FACTOR times that in all; the time the
 * person held the upload paused counts for neither. */
static BOOL WaitUntil(PLINE_UPLOAD pu, ULONG until) {
  ULONG silent = 0;
  ULONG slice;
  ULONG start = NowMs(), held = 0, paused_at;
  ULONG longest = pu->parm.time_limit * LOUD_FACTOR;

  ULONG quiet = pu->parm.time_limit / 2 < QUIET_MS ? pu->parm.time_limit / 2 : QUIET_MS;

  pu->gave_up = FALSE;
  pu->learned_now = FALSE;
  while (!Satisfied(pu, until)) {
    if (!Going(pu)) return FALSE;
    if (pu->paused) {
      paused_at = NowMs();
      if (!Hold(pu)) return FALSE;
      held += NowMs() - paused_at;
      silent = 0;
      continue;
    }
    ShowWhatIsAwaited(pu);
    if (silent >= pu->parm.time_limit || (pu->at_start && silent >= SILENT_START_MS)) {
      if (!RanOut(pu, FALSE)) return FALSE;
      continue;
    }
    if (NowMs() - start - held >= longest) {
      if (!RanOut(pu, TRUE)) return FALSE;
      continue;
    }
    slice = pu->parm.time_limit - silent;
    if (slice > SLICE_MS) slice = SLICE_MS;
    if (Slice(pu, slice)) {
      silent = 0;
      continue;
    }
    silent += slice;
    /* A byte held to see what follows it is what it is once the device is quiet. */
    if (pu->matching && (pu->parm.wait & WAIT_ECHO) && EchoSilence(&pu->echo) == ECHO_MISMATCH) {
      Difference(pu, pu->echo.echoed);
      return FALSE;
    }
    /* A text before the file that ends no line (a device's wake-up byte) is answered by its
     * echo at most, never by a prompt after a newline: the quiet after it is the answer. */
    if (until == UNTIL_BARRIER && pu->learning && silent >= quiet &&
        (!(pu->parm.wait & WAIT_ECHO) || pu->echo.count == 0))
      pu->learned_now = LearnQuiet(&pu->learn, TRUE) || (pu->after_before && pu->before_no_line);
  }
  return Going(pu);
}

/* A set pause, slept in slices with the host served and what came taken between them. */
static BOOL Pause(PLINE_UPLOAD pu, ULONG ms) {
  ULONG slice;
  if (ms == 0) return Going(pu);
  while (ms > 0) {
    if (!Hold(pu)) return FALSE;
    ShowWait(pu, "pause");
    slice = ms < SLICE_MS ? ms : SLICE_MS;
    DosSleep(slice);
    ms -= slice;
    pu->pps->CoreLoop();
    Drain(pu);
  }
  return Going(pu);
}

/* The wait after a line end (or the text before the file, or the device's banner): over when
 * the device has answered and, with prompt waiting, sent its prompt, whose coming means that
 * what it sends next is echo again. */
static BOOL Barrier(PLINE_UPLOAD pu, ULONG line) {
  pu->wait_line = line;
  if (!WaitUntil(pu, UNTIL_BARRIER)) return FALSE;
  /* An echo followed only to be hidden is never waited for: what is left of it is dropped
   * here, so a device that echoes nothing cannot fill the record. */
  if (pu->matching && !(pu->parm.wait & WAIT_ECHO)) EchoForget(&pu->echo);
  if ((pu->parm.wait & WAIT_PROMPT) && !pu->gave_up) EchoAfterPrompt(&pu->echo);
  PromptDisarm(&pu->prompt);
  pu->learned_now = FALSE;
  return TRUE;
}

/* Sends one byte: the host served first, Cancel and Pause seen, then the byte. */
static BOOL Put(PLINE_UPLOAD pu, BYTE b) {
  pu->pps->CoreLoop();
  if (!Hold(pu)) return FALSE;
  ShowWait(pu, "-");
  pu->pps->ioSerPutChar((CHAR)b);
  return TRUE;
}

/* After a byte: its pause, or (with nothing waited for) what the device sent meanwhile. The
 * sleep comes in whole milliseconds, so a fraction is owed until a whole one is due: 0.25 ms
 * sleeps 1 ms after every fourth byte, which a device a little slower than the line takes
 * into its buffer in a burst of four. */
static BOOL AfterPut(PLINE_UPLOAD pu) {
  ULONG ms = pu->parm.char_pause;
  pu->pause_owed_us += pu->parm.char_pause_us;
  ms += pu->pause_owed_us / 1000;
  pu->pause_owed_us %= 1000;
  if (ms > 0) return Pause(pu, ms);
  if (pu->parm.wait == 0) Drain(pu);
  return Going(pu);
}

/* A text sent as it is, not matched with any echo (before and after the file). */
static BOOL SendText(PLINE_UPLOAD pu, PCSZ escaped) {
  BYTE bytes[SEND_TEXT_LEN];
  ULONG n = DecodeEscapes(escaped, bytes, sizeof bytes);
  ULONG i;
  for (i = 0; i < n; i++)
    if (!Put(pu, bytes[i]) || !AfterPut(pu)) return FALSE;
  return TRUE;
}

/* first: the line's first character sent. What the host holds before it goes out arrived
 * before it and cannot be its echo, so it is taken first, as the device's own. */
static BOOL SendChar(PLINE_UPLOAD pu, BYTE ch, ULONG column, BOOL first) {
  if (!WaitUntil(pu, UNTIL_ROOM)) return FALSE;
  if (first) Drain(pu);
  if (!Put(pu, ch)) return FALSE;
  if (pu->matching) EchoSent(&pu->echo, ch, FALSE, pu->line, column);
  return AfterPut(pu);
}

/* The line end, then the barrier, then the line's pause. */
/* lf: the file's LF, counted once the line end is out (a last line without one has none). */
static BOOL EndLine(PLINE_UPLOAD pu, ULONG column, BOOL lf) {
  ULONG i;
  if (!WaitUntil(pu, UNTIL_ROOM)) return FALSE;
  if (pu->parm.wait & WAIT_PROMPT) PromptArm(&pu->prompt);
  if (pu->learning) LearnArm(&pu->learn);
  for (i = 0; i < pu->cb_line_end; i++) {
    if (!Put(pu, pu->line_end[i])) return FALSE;
    if (i == 0 && pu->matching) EchoSent(&pu->echo, pu->line_end[0], TRUE, pu->line, column);
    if (!AfterPut(pu)) return FALSE;
  }
  if (lf) {
    pu->bytes++;
    ShowCounts(pu);
  }
  if (!Barrier(pu, pu->line)) return FALSE;
  return Pause(pu, pu->parm.line_pause);
}

/* Before anything is sent: what the device is still printing (a banner, its prompt) is read
 * as its own until it has been quiet for SETTLE_MS, or DRAIN_MAX bytes or SETTLE_MAX_MS went
 * by without such a pause. With prompt waiting, line 1 goes out only once the device has
 * shown its prompt: in what came so far, or after it. A device that stays quiet
 * SILENT_START_MS more (or the limit, if shorter) is taken to sit at its prompt already
 * (printed before the upload began), or to be one that prompts only after a line, and gets
 * line 1, whatever is set for a wait that runs out; nothing is sent to coax a prompt out of
 * it, since an empty line is a command to some devices. With a
 * text before the file and a silent device, that text's own barrier waits instead. */
static BOOL Settle(PLINE_UPLOAD pu) {
  ULONG n = 0, quiet = 0;
  ULONG start = NowMs(), held = 0, paused_at;
  /* A device learned from that has shown nothing yet may still be starting (a program on a
   * busy machine): it is given the time limit to show its first words. */
  ULONG silent_start =
      pu->learning && pu->parm.time_limit > SETTLE_MS ? pu->parm.time_limit : SETTLE_MS;
  if (!pu->reading) return Going(pu);
  if (pu->parm.wait & WAIT_PROMPT) PromptArm(&pu->prompt);
  while (quiet < (n == 0 ? silent_start : SETTLE_MS) && n < DRAIN_MAX &&
         NowMs() - start - held < SETTLE_MAX_MS + silent_start && Going(pu)) {
    if (pu->paused) {
      paused_at = NowMs();
      if (!Hold(pu)) return FALSE;
      held += NowMs() - paused_at;
      continue;
    }
    ShowWait(pu, "the device to be quiet");
    if (Slice(pu, SLICE_MS)) {
      n++;
      quiet = 0;
    } else
      quiet += SLICE_MS;
  }
  if (!Going(pu)) return FALSE;
  if (pu->learning) {
    /* What it showed last before falling quiet is its prompt, and it waits for input: so it
     * does when it showed nothing at all (its prompt came before the upload began). One that
     * never fell quiet teaches nothing, and its bytes before line 1's echo are its own. */
    if (n == 0 || (quiet >= SETTLE_MS && LearnQuiet(&pu->learn, FALSE))) EchoAfterPrompt(&pu->echo);
    PromptDisarm(&pu->prompt);
    return TRUE;
  }
  if (!(pu->parm.wait & WAIT_PROMPT) || pu->prompt.seen || (n == 0 && pu->parm.before[0])) {
    if ((pu->parm.wait & WAIT_PROMPT) && pu->prompt.seen) EchoAfterPrompt(&pu->echo);
    PromptDisarm(&pu->prompt);
    return TRUE;
  }
  pu->at_start = TRUE;
  if (!Barrier(pu, 0)) return FALSE;
  pu->at_start = FALSE;
  return TRUE;
}

/* Whether the escaped text's last byte is a CR or an LF. */
static BOOL EndsLine(PCSZ escaped) {
  BYTE bytes[SEND_TEXT_LEN];
  ULONG n = DecodeEscapes(escaped, bytes, sizeof bytes);
  return n > 0 && (bytes[n - 1] == '\r' || bytes[n - 1] == '\n');
}

/* The text before the file, and its barrier: with prompt waiting, the prompt it brings. */
static BOOL SendBefore(PLINE_UPLOAD pu) {
  if (pu->parm.before[0] == '\0') return TRUE;
  if (pu->parm.wait & WAIT_PROMPT) PromptArm(&pu->prompt);
  if (pu->learning) LearnArm(&pu->learn);
  if (!SendText(pu, pu->parm.before)) return FALSE;
  EchoDeviceTurn(&pu->echo);
  pu->before_no_line = !EndsLine(pu->parm.before);
  pu->after_before = TRUE;
  if (!Barrier(pu, 0)) return FALSE;
  pu->after_before = FALSE;
  return Pause(pu, pu->parm.line_pause);
}

static BOOL IsBlank(LONG c) { return c == ' ' || c == '\t'; }

/* The file's lines, each with its line end; a last line without LF gets one too. A line is
 * counted when its first byte is read, a byte once it is sent or left out. */
static BOOL SendLines(PLINE_UPLOAD pu, FILE* f) {
  ULONG column = 0; /* bytes of the current line read so far */
  BOOL sent_any = FALSE, in_line = FALSE;
  LONG c;

  for (;;) {
    c = pu->pps->fgetc(f);
    if (c < 0 || c > 255) break;
    if (!in_line) {
      in_line = TRUE;
      pu->line++;
      if (pu->counted && pu->lines < pu->line) pu->lines = pu->line; /* it grew since */
      ShowCounts(pu);
    }
    if (c == '\n') {
      if (!EndLine(pu, column + 1, TRUE)) return FALSE;
      column = 0;
      sent_any = FALSE;
      in_line = FALSE;
      continue;
    }
    column++;
    if (sent_any || pu->parm.send_blanks || !IsBlank(c)) {
      if (!SendChar(pu, (BYTE)c, column, !sent_any)) return FALSE;
      sent_any = TRUE;
    }
    pu->bytes++;
    ShowCounts(pu);
  }
  if (ferror(f)) {
    snprintf(pu->message, sizeof pu->message, "line %u: the file could not be read further",
             (unsigned)(pu->line + (in_line ? 0 : 1)));
    Stop(pu);
    return FALSE;
  }
  if (in_line && !EndLine(pu, column + 1, FALSE)) return FALSE;
  return TRUE;
}

/* Lines and bytes for the window, read from the stream that is then sent, where it can go
 * back to its start: a file. A pipe, a FIFO or a terminal is read once, as it is sent, and
 * its total is unknown. FALSE when the person cancelled meanwhile or the stream could not go
 * back after all (nothing would be sent from where it ought to be). */
static BOOL CountFile(PLINE_UPLOAD pu, FILE* f) {
  LONG c, last = '\n';
  if (pu->pps->fseek == NULL || pu->pps->ftell == NULL || pu->pps->ftell(f) != 0 ||
      pu->pps->fseek(f, 0, SEEK_SET) != 0) {
    ShowCounts(pu);
    return Going(pu);
  }
  while ((c = pu->pps->fgetc(f)) >= 0 && c <= 255) {
    pu->total++;
    if (c == '\n') pu->lines++;
    last = c;
    if ((pu->total & 0xFFF) == 0) {
      pu->pps->CoreLoop();
      if (!Going(pu)) return FALSE;
    }
  }
  if (last != '\n') pu->lines++;
  if (pu->pps->fseek(f, 0, SEEK_SET) != 0) {
    snprintf(pu->message, sizeof pu->message, "the file could not be read from its start again");
    Stop(pu);
    return FALSE;
  }
  clearerr(f);
  pu->counted = TRUE;
  ShowCounts(pu);
  return Going(pu);
}

static void Begin(PLINE_UPLOAD pu, PIP_SOCKET* pps, const LINE_PARM* pp) {
  memset(pu, 0, sizeof *pu);
  pu->pps = pps;
  memcpy(&pu->parm, pp, sizeof pu->parm);
  LineParmCheck(&pu->parm);
  pu->reading = pu->parm.show_echo || pu->parm.wait != 0;
  pu->matching = pu->reading && ((pu->parm.wait & WAIT_ECHO) || !pu->parm.show_echo);
  pu->learning = (pu->parm.wait & WAIT_PROMPT) && pu->parm.prompt[0] == '\0';
  LearnStart(&pu->learn);
  EchoStart(&pu->echo, pu->parm.verify && (pu->parm.wait & WAIT_ECHO), pu->parm.prompt);
  PromptStart(&pu->prompt, pu->parm.prompt);
  switch (pu->parm.line_end) {
    case LINE_END_LF:
      pu->line_end[0] = '\n';
      pu->cb_line_end = 1;
      break;
    case LINE_END_CRLF:
      pu->line_end[0] = '\r';
      pu->line_end[1] = '\n';
      pu->cb_line_end = 2;
      break;
    default:
      pu->line_end[0] = '\r';
      pu->cb_line_end = 1;
      break;
  }
}

LONG RunUpload(PIP_SOCKET* pps, PIP_PLUG* ppp, const LINE_PARM* pp, PCSZ path) {
  LINE_UPLOAD u;
  FILE* f;
  LONG rc = 0;

  Begin(&u, pps, pp);
  u.hwnd = OpenTransferWindow(pps, ppp, path, &u.paused);
  /* Without its window the upload could be neither watched nor cancelled: it does not start. */
  if (u.hwnd == NULLHANDLE) return 1;

  /* The file is opened once: a pipe or a FIFO cannot be opened again for what it held. */
  if ((f = pps->fopen(path, "r", 0)) == NULL) {
    rc = 1;
  } else {
    if (CountFile(&u, f) && Settle(&u) && SendBefore(&u) && SendLines(&u, f))
      SendText(&u, u.parm.after);
    pps->fclose(f);
    if (u.stopped) rc = 1;
  }
  if (u.hwnd != NULLHANDLE && WinIsWindow(pps->hab, u.hwnd)) WinDestroyWindow(u.hwnd);
  if (u.stopped && pps->dlgErrorMsg != NULL) pps->dlgErrorMsg(u.message);
  return rc;
}
