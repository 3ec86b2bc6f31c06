/*
 * transfer_command.cpp - the program, the protocol's options, the person's words, the files.
 *
 * Kermit's names: gkermit sends a name as it is with -P, but cuts it at its first byte past
 * ASCII; without -P it sends Kermit's common form (capitals, '_' for blanks, 'X' for others),
 * which keeps the rest of the name. So -P is given only when every name is plain ASCII.
 */
#include "transfer_command.h"

#include <stdio.h>
#include <string.h>

#include "one_line.h"

static BOOL AllAscii(PCSZ const* files, ULONG cFiles) {
  ULONG i;
  const char* p;
  for (i = 0; i < cFiles; i++)
    for (p = files[i]; *p != '\0'; p++)
      if ((BYTE)*p >= 0x80) return FALSE;
  return TRUE;
}

static BOOL NoMemory(PWORD_LIST pw, CHAR reason[WORDS_REASON_LEN]) {
  WordsFree(pw);
  Say(reason, WORDS_REASON_LEN, "no memory for the command");
  return FALSE;
}

/* Builds *pw from the command text: program, options, words with the inserted ones. */
static BOOL Build(PCSZ what, PCSZ text, PCSZ const* options, PCSZ extraOption, PCSZ filesOption,
                  PCSZ const* files, ULONG cFiles, PWORD_LIST pw, CHAR reason[WORDS_REASON_LEN]) {
  WORD_LIST words = {0, 0, NULL};
  ULONG filesAt, i;
  BOOL ok = TRUE;

  memset(pw, 0, sizeof *pw);
  if (!SplitCommand(text, &words, &filesAt, reason)) return FALSE;
  if (words.c == 0) {
    WordsFree(&words);
    Say(reason, WORDS_REASON_LEN, "no %s command is set (see the options)", what);
    return FALSE;
  }
  if (filesAt == FILES_AT_END || filesAt > words.c) filesAt = words.c;
  if (filesAt == 0) filesAt = 1; /* %s first: the program still comes first */
  ok = WordAdd(pw, words.v[0]);
  for (i = 0; ok && options[i] != NULL; i++) ok = WordAdd(pw, options[i]);
  if (ok && extraOption != NULL) ok = WordAdd(pw, extraOption);
  for (i = 1; ok && i < filesAt; i++) ok = WordAdd(pw, words.v[i]);
  if (ok && filesOption != NULL) ok = WordAdd(pw, filesOption);
  for (i = 0; ok && i < cFiles; i++) ok = WordAdd(pw, files[i]);
  for (i = filesAt; ok && i < words.c; i++) ok = WordAdd(pw, words.v[i]);
  WordsFree(&words);
  return ok ? TRUE : NoMemory(pw, reason);
}

BOOL SendCommand(const EXT_PROTOCOL* pr, const EXT_PARM* pp, PCSZ const* files, ULONG cFiles,
                 PWORD_LIST pw, CHAR reason[WORDS_REASON_LEN]) {
  PCSZ literal = pr->literalOption != NULL && AllAscii(files, cFiles) ? pr->literalOption : NULL;
  return Build("send", pp->sendCommand, pr->sendOptions, literal, pr->filesOption, files, cFiles,
               pw, reason);
}

BOOL ReceiveCommand(const EXT_PROTOCOL* pr, const EXT_PARM* pp, PCSZ name, PWORD_LIST pw,
                    CHAR reason[WORDS_REASON_LEN]) {
  WORD_LIST words = {0, 0, NULL};
  ULONG filesAt;
  PCSZ base, named;
  CHAR local[CCHMAXPATH + 2];
  BOOL ok;

  /* Only a command that asks for a name with %s gets one. */
  if (!SplitCommand(pp->receiveCommand, &words, &filesAt, reason)) return FALSE;
  WordsFree(&words);
  if (filesAt == FILES_AT_END)
    return Build("receive", pp->receiveCommand, pr->receiveOptions, NULL, NULL, NULL, 0, pw,
                 reason);
  base = EXT_RECEIVED_NAME;
  if (name != NULL) {
    const char* slash = strrchr(name, '\\');
    const char* fwd = strrchr(name, '/');
    if (fwd != NULL && (slash == NULL || fwd > slash)) slash = fwd;
    base = slash != NULL ? slash + 1 : name;
    if (base[0] != '\0' && base[1] == ':') base += 2; /* "D:name" */
    if (base[0] == '\0' || strcmp(base, ".") == 0 || strcmp(base, "..") == 0)
      base = EXT_RECEIVED_NAME;
  }
  /* The program runs in its own folder: "./" keeps a name such as "-r" from reading as an
   * option. */
  Say(local, sizeof local, "./%s", base);
  named = local;
  ok = Build("receive", pp->receiveCommand, pr->receiveOptions, NULL, NULL, &named, 1, pw, reason);
  return ok;
}
