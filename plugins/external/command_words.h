/*
 * command_words.h - a command line taken apart into the words a program is given, no shell.
 *
 * A person writes a command as in a shell, and it is split the same way for the simple parts
 * only: blanks separate words; '...' keeps everything inside as it is; "..." keeps everything
 * but \" and \\, which stand for " and \; outside quotes a backslash keeps the next character
 * as it is. Nothing else means anything: no variables, no $(...), no globbing, no ; or |, so a
 * file name, however odd, is always exactly one word and can never change what is run. A word
 * that is an unquoted %s on its own says where the files go.
 */
#ifndef COMMAND_WORDS_H
#define COMMAND_WORDS_H

#include <os2.h>

#define WORDS_REASON_LEN 80
#define FILES_AT_END 0xFFFFFFFFUL /* no %s: the files go after the last word */

/* A growing NULL-terminated list of words, each its own allocation. */
typedef struct _WORD_LIST {
  ULONG c;      /* words */
  ULONG cAlloc; /* slots of v */
  char** v;     /* NULL until the first word; v[c] is NULL */
} WORD_LIST, *PWORD_LIST;

BOOL WordAdd(PWORD_LIST pw, const char* word);
void WordsFree(PWORD_LIST pw);

/* Splits text as above into *pw (which starts empty); *pFilesAt is the index the %s word had
 * among the others (it is not kept), FILES_AT_END without one. FALSE with one line in reason
 * for a quote left open, a %s given twice, or no memory. */
BOOL SplitCommand(PCSZ text, PWORD_LIST pw, ULONG* pFilesAt, CHAR reason[WORDS_REASON_LEN]);

#endif /* COMMAND_WORDS_H */
