/*
 * command_words.cpp - splitting a command line into words by its quotes and backslashes.
 *
 * One pass over the text with a word being built: each character is either a separator (a
 * blank outside quotes, which ends a word that has begun), a quote that opens or closes, a
 * backslash that takes the next character, or a character of the word. A quoted empty word
 * ('' or "") is a word; an unquoted %s word is kept apart as the files' place.
 */
#include "command_words.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "one_line.h"

BOOL WordAdd(PWORD_LIST pw, const char* word) {
  char* copy;
  if (pw->c + 2 > pw->cAlloc) {
    ULONG n = pw->cAlloc ? pw->cAlloc * 2 : 16;
    char** v = (char**)realloc(pw->v, n * sizeof(char*));
    if (v == NULL) return FALSE;
    pw->v = v;
    pw->cAlloc = n;
  }
  copy = strdup(word);
  if (copy == NULL) return FALSE;
  pw->v[pw->c++] = copy;
  pw->v[pw->c] = NULL;
  return TRUE;
}

void WordsFree(PWORD_LIST pw) {
  ULONG i;
  for (i = 0; i < pw->c; i++) free(pw->v[i]);
  free(pw->v);
  memset(pw, 0, sizeof *pw);
}

static BOOL IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

BOOL SplitCommand(PCSZ text, PWORD_LIST pw, ULONG* pFilesAt, CHAR reason[WORDS_REASON_LEN]) {
  size_t len = strlen(text);
  char* word = (char*)malloc(len + 1);
  size_t cb = 0;
  BOOL inWord = FALSE, quoted = FALSE;
  char quote = 0;
  const char* p;

  *pFilesAt = FILES_AT_END;
  reason[0] = '\0';
  if (word == NULL) {
    Say(reason, WORDS_REASON_LEN, "no memory for the command");
    return FALSE;
  }
  for (p = text;; p++) {
    char c = *p;
    if (c == '\0' && quote != 0) {
      Say(reason, WORDS_REASON_LEN, "a %c quote is not closed", quote);
      break;
    }
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word[cb++] = c;
      continue;
    }
    if (quote == '"') {
      if (c == '"')
        quote = 0;
      else if (c == '\\' && (p[1] == '"' || p[1] == '\\'))
        word[cb++] = *++p;
      else
        word[cb++] = c;
      continue;
    }
    if (c == '\0' || IsBlank(c)) {
      if (inWord) {
        word[cb] = '\0';
        if (!quoted && strcmp(word, "%s") == 0) {
          if (*pFilesAt != FILES_AT_END) {
            Say(reason, WORDS_REASON_LEN, "%%s is given twice");
            break;
          }
          *pFilesAt = pw->c;
        } else if (!WordAdd(pw, word)) {
          Say(reason, WORDS_REASON_LEN, "no memory for the command");
          break;
        }
      }
      inWord = quoted = FALSE;
      cb = 0;
      if (c == '\0') break;
      continue;
    }
    inWord = TRUE;
    if (c == '\'' || c == '"') {
      quote = c;
      quoted = TRUE;
    } else if (c == '\\' && p[1] != '\0') {
      word[cb++] = *++p;
      quoted = TRUE;
    } else {
      word[cb++] = c;
    }
  }
  free(word);
  if (reason[0] != '\0') {
    WordsFree(pw);
    *pFilesAt = FILES_AT_END;
    return FALSE;
  }
  return TRUE;
}
