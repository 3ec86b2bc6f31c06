/*
 * status_lines.cpp - lrzsz's progress lines read, every other line kept as the status.
 *
 * A line is looked at only once whole; its figures are read with strtoul after the known
 * words, so a line of another shape is never misread as a figure, only shown. A "Sending:"
 * line counts the next file of the batch: lrzsz names the files it sends in the order given.
 */
#include "status_lines.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "one_line.h"
#include "ext_protocol.h"

void StatusStart(PSTATUS_READER pr, ULONG kind, PCSZ const* files, ULONG cFiles) {
  memset(pr, 0, sizeof *pr);
  pr->kind = kind;
  pr->files = files;
  pr->cFiles = cFiles;
}

static void CopyText(CHAR* to, ULONG cb, PCSZ from) { Say(to, cb, "%s", from); }

/* "N/ T" or "N " after the words: N, and T when there. */
static BOOL ReadFigures(PCSZ p, ULONG* pDone, ULONG* pTotal, BOOL* pHasTotal) {
  char* end;
  unsigned long done, total;
  while (*p == ' ') p++;
  if (*p < '0' || *p > '9') return FALSE;
  done = strtoul(p, &end, 10);
  *pDone = (ULONG)done;
  *pHasTotal = FALSE;
  if (*end == '/') {
    p = end + 1;
    while (*p == ' ') p++;
    if (*p >= '0' && *p <= '9') {
      total = strtoul(p, &end, 10);
      *pTotal = (ULONG)total;
      *pHasTotal = TRUE;
    }
  }
  return TRUE;
}

static BOOL StartsWith(PCSZ text, PCSZ words) { return strncmp(text, words, strlen(words)) == 0; }

static void NextFile(PSTATUS_READER pr, PPIP_XFER px, PCSZ name, PCSZ doing) {
  if (px->ulFiles == 0 || px->ulFile < px->ulFiles) px->ulFile++;
  if (pr->files != NULL && px->ulFile >= 1 && px->ulFile <= pr->cFiles)
    name = pr->files[px->ulFile - 1];
  CopyText(px->szFile, sizeof px->szFile, name);
  px->ulBytes = 0;
  px->ulTotal = 0;
  Say(px->szStatus, sizeof px->szStatus, "%s %.60s", doing, name);
}

static BOOL TakeLine(PSTATUS_READER pr, PPIP_XFER px) {
  CHAR* line = pr->line;
  ULONG done, total, i;
  BOOL hasTotal;

  line[pr->cb] = '\0';
  pr->cb = 0;
  for (i = 0; line[i] != '\0'; i++)
    if ((BYTE)line[i] < 0x20 || line[i] == 0x7F) line[i] = '?';
  while (*line == ' ') line++;
  i = (ULONG)strlen(line);
  while (i > 0 && line[i - 1] == ' ') line[--i] = '\0';
  if (*line == '\0') return FALSE;

  if (pr->kind == EXT_STATUS_LRZSZ) {
    if (StartsWith(line, "Sending: ")) {
      NextFile(pr, px, line + 9, "Sending");
      return TRUE;
    }
    if (StartsWith(line, "Receiving: ")) {
      NextFile(pr, px, line + 11, "Receiving");
      return TRUE;
    }
    if ((StartsWith(line, "Bytes Sent:") && ReadFigures(line + 11, &done, &total, &hasTotal)) ||
        (StartsWith(line, "Bytes received:") && ReadFigures(line + 15, &done, &total, &hasTotal))) {
      px->ulBytes = done;
      if (hasTotal) px->ulTotal = total;
      return TRUE;
    }
  }
  CopyText(pr->lastWords, sizeof pr->lastWords, line);
  CopyText(px->szStatus, sizeof px->szStatus, line);
  return TRUE;
}

BOOL StatusFeed(PSTATUS_READER pr, const char* data, ULONG cb, PPIP_XFER px) {
  BOOL changed = FALSE;
  ULONG i;
  for (i = 0; i < cb; i++) {
    char c = data[i];
    if (c == '\r' || c == '\n') {
      if (TakeLine(pr, px)) changed = TRUE;
    } else if (pr->cb < STATUS_LINE_LEN - 1) {
      pr->line[pr->cb++] = c;
    }
  }
  return changed;
}

BOOL StatusFlush(PSTATUS_READER pr, PPIP_XFER px) { return pr->cb > 0 && TakeLine(pr, px); }
