/*
 * pipexternal.cpp - the seven entry points of the external-protocol plug-ins (what they do:
 * pipexternal.h).
 *
 * All lasting state is the settings block EXT_PARM hanging from PlugPrivate between pipInit and
 * pipCleanup; pipReceive and pipCustom, which may come without pipInit, read the stored block
 * then. A transfer turns the host's platform names into Linux names, builds the program's words
 * (transfer_command.h), runs it on the line (ext_transfer.h) and, receiving, hands what it made
 * to the host (received_files.h). Every failure is told once through dlgErrorMsg, in one line
 * that starts with the protocol's name, and the transfer window's last status says the same.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <os2ext.h>

#include "one_line.h"
#include "ext_transfer.h"
#include "pip_windows.h"
#include "pipexternal.h"
#include "received_files.h"
#include "transfer_command.h"

// Size of the reason buffers here. It equals RECEIVED_REASON_LEN, which MakeReceiveFolder and
// StoreReceived write up to, so the two must change together.
#define MESSAGE_LEN 80

// Only the bits under PIP_VERSION_MASK must match; a host that differs in the other bits is still
// served.
static BOOL VersionServed(PIP_SOCKET* pps) {
  return (pps->PipVersion & PIP_VERSION_MASK) == PIP_VERSION;
}

/* The settings in force: the block pipInit made, else the stored one in *pCopy. */
static const EXT_PARM* Settings(PIP_PLUG* ppp, PEXT_PARM pCopy) {
  if (ppp->PlugPrivate != NULL) return (const EXT_PARM*)ppp->PlugPrivate;
  LoadExtParm(ModuleProtocol(), pCopy);
  return pCopy;
}

/* "ZMODEM: reason", cut to one line of a terminal. */
static void Report(PIP_SOCKET* pps, PCSZ name, PCSZ reason, PPIP_XFER px) {
  CHAR text[MESSAGE_LEN];
  Say(text, sizeof text, "%s: %s", name, reason);
  if (px != NULL) Say(px->szStatus, sizeof px->szStatus, "%s", reason);
  pps->dlgErrorMsg(text);
}

// Zeroing makes the file and byte counts start at 0, which the status reader builds on: it raises
// ulFile by one for each file named.
static void StartXfer(PPIP_XFER px, ULONG direction, PCSZ name) {
  memset(px, 0, sizeof *px);
  px->cb = sizeof *px;
  px->ulDirection = direction;
  Say(px->szProtocol, sizeof px->szProtocol, "%s", name);
}

// fWindow starts FALSE in the callers and RunRelay gets its address, so PIP_TW_CLOSE is sent only
// when it was set there.
static void CloseWindow(PIP_SOCKET* pps, BOOL fWindow, PPIP_XFER px) {
  if (fWindow) pps->dlgTransferWin(PIP_TW_CLOSE, px);
}

extern "C" PIP_EXPORT LONG APIENTRY pipIntro(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  const EXT_PROTOCOL* pr = ModuleProtocol();
  EXT_PARM stored;

  if (!VersionServed(pps)) return 1;
  LoadExtParm(pr, &stored); /* PIPEXTRN's name is the user's */
  Say(ppp->PlugName, sizeof ppp->PlugName, "%s", ExtProtocolName(pr, &stored));
  Say(ppp->PlugDescription, sizeof ppp->PlugDescription, "%s", pr->description);
  Say(ppp->PlugAutoUpload, sizeof ppp->PlugAutoUpload, "%s", pr->autoUpload);
  Say(ppp->PlugAutoDownload, sizeof ppp->PlugAutoDownload, "%s", pr->autoDownload);
  ppp->PlugType = PIP_TYPE_TRANSFER;
  ppp->PlugBits = 0;
  strcpy(ppp->PlugCustomButton, "About");
  ppp->PlugPipVersion = PIP_VERSION;
  return 0;
}

extern "C" PIP_EXPORT LONG APIENTRY pipInit(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  PEXT_PARM pp;
  if (!VersionServed(pps)) return 1;
  pp = (PEXT_PARM)calloc(1, sizeof(EXT_PARM));
  // Stored before the check, so after a failed calloc PlugPrivate is NULL: pipSend, pipSetup and
  // pipCleanup then refuse, and pipReceive loads the stored settings itself.
  ppp->PlugPrivate = pp;
  if (pp == NULL) return 1;
  LoadExtParm(ModuleProtocol(), pp);
  return 0;
}

/* The options dialog works on a copy; OK takes it and writes it to the profile. */
extern "C" PIP_EXPORT LONG APIENTRY pipSetup(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  const EXT_PROTOCOL* pr = ModuleProtocol();
  EXT_PARM work;
  ULONG rc;

  if (!VersionServed(pps)) return 1;
  if (ppp->PlugPrivate == NULL || pps->hab == 0) return 1;
  memcpy(&work, ppp->PlugPrivate, sizeof work);
  rc = RunOptionsDialog(pps, ppp, pr, &work);
  // Only a dialog that could not be loaded is a failure; any other way out than OK returns 0 and
  // leaves the settings in force untouched.
  if (rc == DID_ERROR) return 1;
  if (rc == DID_OK) {
    memcpy(ppp->PlugPrivate, &work, sizeof work);
    StoreExtParm(pr, &work);
  }
  return 0;
}

// c may be larger than the number of names filled in: the array comes from calloc, and free does
// nothing with NULL. If the second of three names fails, entry 0 is freed and entries 1 and 2 are
// NULL.
static void FreeNames(char** names, ULONG c) {
  ULONG i;
  for (i = 0; i < c; i++) free(names[i]);
  free(names);
}

/* The Linux names of the files to send, each a regular file we may read; NULL with a reason. */
static char** LinuxNames(PSZ* list, ULONG c, CHAR reason[MESSAGE_LEN]) {
  char** names = (char**)calloc(c + 1, sizeof(char*));
  char linux_name[PATH_MAX];
  struct stat st;
  ULONG i;

  if (names == NULL) {
    Say(reason, MESSAGE_LEN, "no memory for the file names");
    return NULL;
  }
  for (i = 0; i < c; i++) {
    if (Os2PathToLinux(list[i], linux_name, sizeof linux_name) != NO_ERROR) {
      Say(reason, MESSAGE_LEN, "cannot find %.60s", list[i]);
      break;
    }
    // The || stops at the first call that fails, so errno belongs to that one. Cutting the name at
    // 40 bytes leaves 37 of the 79 for the system's reason after ": ".
    if (stat(linux_name, &st) != 0 || access(linux_name, R_OK) != 0) {
      Say(reason, MESSAGE_LEN, "%.40s: %s", linux_name, strerror(errno));
      break;
    }
    if (!S_ISREG(st.st_mode)) {
      Say(reason, MESSAGE_LEN, "%.40s is no file; only files can be sent", linux_name);
      break;
    }
    names[i] = strdup(linux_name);
    if (names[i] == NULL) {
      Say(reason, MESSAGE_LEN, "no memory for the file names");
      break;
    }
  }
  // i reaches c only when every name passed; one bad file therefore refuses the whole batch before
  // a program is started.
  if (i < c) {
    FreeNames(names, c);
    return NULL;
  }
  return names;
}

// A multipath list wins over path, and with neither the user is asked. The names and words are
// built first, since the job only points at them, and both are freed after the relay has returned
// and the window is closed.
extern "C" PIP_EXPORT LONG APIENTRY pipSend(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path,
                                            PSZ* multipath) {
  const EXT_PROTOCOL* pr = ModuleProtocol();
  const EXT_PARM* pp;
  CHAR start[CCHMAXPATH], chosen[CCHMAXPATH], reason[MESSAGE_LEN];
  PSZ one[2];
  PSZ* list;
  ULONG c = 0, result;
  char** names;
  WORD_LIST words = {0, 0, NULL};
  RELAY_JOB job;
  PIP_XFER xfer;
  BOOL fWindow = FALSE;
  PCSZ name;

  if (!VersionServed(pps) || ppp->PlugPrivate == NULL) return 1;
  pp = (const EXT_PARM*)ppp->PlugPrivate;
  name = ExtProtocolName(pr, pp);
  if (multipath == NULL) {
    if (path == NULL) {
      // Asking needs hab. A missing hab or a cancelled dialog ends with 1 and no message, as
      // nothing was chosen.
      if (pps->hab == 0) return 1;
      memcpy(start, pps->szUploadDir, CCHMAXPATH);
      start[CCHMAXPATH - 1] = '\0';
      if (!AskFilename("Files to send", start, chosen)) return 1;
      path = chosen;
    }
    // A single path is made a NULL-ended list, the same shape as multipath, so one count and one
    // check serve both.
    one[0] = path;
    one[1] = NULL;
    list = one;
  } else {
    list = multipath;
  }
  while (list[c] != NULL) c++;
  if (c == 0) return 1;

  names = LinuxNames(list, c, reason);
  if (names == NULL) {
    Report(pps, name, reason, NULL);
    return 1;
  }
  // On failure SendCommand leaves no words behind, so only the names need freeing.
  if (!SendCommand(pr, pp, (PCSZ const*)names, c, &words, reason)) {
    FreeNames(names, c);
    Report(pps, name, reason, NULL);
    return 1;
  }
  StartXfer(&xfer, PIP_XFER_SEND, name);
  // A known count keeps the status reader from counting past the last file; receiving leaves it 0,
  // which means no upper limit.
  xfer.ulFiles = c;
  Say(xfer.szStatus, sizeof xfer.szStatus, "Starting %.60s", words.v[0]);
  job.pr = pr;
  job.argv = (const char* const*)words.v;
  job.dir = NULL;
  job.files = (PCSZ const*)names;
  job.cFiles = c;
  result = RunRelay(pps, &job, &xfer, &fWindow, reason);
  if (result == RELAY_DONE)
    Say(xfer.szStatus, sizeof xfer.szStatus, "%lu file%s sent", (unsigned long)c,
        c == 1 ? "" : "s");
  else
    Report(pps, name, reason, &xfer);
  CloseWindow(pps, fWindow, &xfer);
  WordsFree(&words);
  FreeNames(names, c);
  return result == RELAY_DONE ? 0 : 1;
}

extern "C" PIP_EXPORT LONG APIENTRY pipReceive(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path,
                                               PSZ* multipath) {
  const EXT_PROTOCOL* pr = ModuleProtocol();
  EXT_PARM stored;
  const EXT_PARM* pp;
  CHAR dir[PATH_MAX], reason[MESSAGE_LEN];
  WORD_LIST words = {0, 0, NULL};
  ULONG result, cStored = 0, cSkipped = 0;
  RELAY_JOB job;
  PIP_XFER xfer;
  BOOL fWindow = FALSE, ok;
  PCSZ name;

  (void)multipath;
  if (!VersionServed(pps)) return 1;
  pp = Settings(ppp, &stored);
  name = ExtProtocolName(pr, pp);
  // The command is built before the folder is made, so an unusable command leaves nothing on disk
  // to remove.
  if (!ReceiveCommand(pr, pp, path, &words, reason)) {
    Report(pps, name, reason, NULL);
    return 1;
  }
  if (!MakeReceiveFolder(dir, reason)) {
    WordsFree(&words);
    Report(pps, name, reason, NULL);
    return 1;
  }
  StartXfer(&xfer, PIP_XFER_RECEIVE, name);
  Say(xfer.szStatus, sizeof xfer.szStatus, "Starting %.60s", words.v[0]);
  job.pr = pr;
  job.argv = (const char* const*)words.v;
  job.dir = dir;
  job.files = NULL;
  job.cFiles = 0;
  result = RunRelay(pps, &job, &xfer, &fWindow, reason);
  // Files are handed over only after RELAY_DONE. StoreReceived can still turn ok to FALSE when one
  // file fails, although the others were stored.
  ok = result == RELAY_DONE;
  if (ok) {
    Say(xfer.szStatus, sizeof xfer.szStatus, "Storing the received files");
    ok = StoreReceived(pps, dir, &cStored, &cSkipped, reason);
  }
  // Must come after StoreReceived, which reads from this folder, and runs on failure too, so no
  // path past MakeReceiveFolder leaves it behind.
  RemoveFolder(dir);
  // With 2 stored and 1 skipped this reads "2 files received, 1 kept as they were". A skipped file
  // is no failure, and neither is a program that made no files: that gives "0 files received".
  if (ok && cSkipped > 0)
    Say(xfer.szStatus, sizeof xfer.szStatus, "%lu file%s received, %lu kept as they were",
        (unsigned long)cStored, cStored == 1 ? "" : "s", (unsigned long)cSkipped);
  else if (ok)
    Say(xfer.szStatus, sizeof xfer.szStatus, "%lu file%s received", (unsigned long)cStored,
        cStored == 1 ? "" : "s");
  else
    Report(pps, name, reason, &xfer);
  CloseWindow(pps, fWindow, &xfer);
  WordsFree(&words);
  return ok ? 0 : 1;
}

extern "C" PIP_EXPORT LONG APIENTRY pipCleanup(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  if (!VersionServed(pps) || ppp->PlugPrivate == NULL) return 1;
  free(ppp->PlugPrivate);
  // Cleared so that a second pipCleanup returns 1 instead of freeing the block again, and a later
  // pipReceive falls back to the stored settings.
  ppp->PlugPrivate = NULL;
  return 0;
}

/* Where a program of that name would be run from, or "not found". */
static void Located(PCSZ program, CHAR* text, ULONG cb) {
  const char* pathVar = getenv("PATH");
  char candidate[PATH_MAX];
  const char *p, *colon;

  if (program[0] == '\0') {
    Say(text, cb, "none set");
    return;
  }
  // A name with a slash is a path already and is checked as it stands, without a walk through
  // PATH.
  if (strchr(program, '/') != NULL) {
    Say(text, cb, access(program, X_OK) == 0 ? "%.60s" : "%.50s: not found", program);
    return;
  }
  for (p = pathVar != NULL ? pathVar : "/usr/bin:/bin"; *p != '\0';
       p = *colon ? colon + 1 : colon) {
    // Each entry runs to the next colon or the end of the text. In "/usr/bin:/bin" p goes from
    // "/usr/bin" to "/bin" and then to the closing NUL, which ends the loop; an empty entry is
    // skipped by colon > p.
    colon = strchr(p, ':');
    if (colon == NULL) colon = p + strlen(p);
    Say(candidate, sizeof candidate, "%.*s/%s", (int)(colon - p), p, program);
    if (colon > p && access(candidate, X_OK) == 0) {
      Say(text, cb, "%.60s", candidate);
      return;
    }
  }
  Say(text, cb, "%.40s: not found", program);
}

/* A command as it runs, with FILES where the files go, cut to fit a line. */
static void Shown(const WORD_LIST* pw, PCSZ placeholder, CHAR* text, ULONG cb) {
  ULONG i, n = 0;
  text[0] = '\0';
  for (i = 0; i < pw->c && n + 1 < cb; i++) {
    PCSZ word = strcmp(pw->v[i], placeholder) == 0 ? "FILES" : pw->v[i];
    // Quotes show where a word begins and ends: the single word my file appears as 'my file', and
    // an empty word as ''. This is for reading only; the line is never run.
    BOOL quote = word[0] == '\0' || strpbrk(word, " \t'\"\\") != NULL;
    // snprintf returns the full length even when it cuts. With cb 160, n 150 and 20 more bytes, n
    // becomes 170 and the loop test stops before cb - n could wrap below zero.
    n += (ULONG)snprintf(text + n, cb - n, quote ? "%s'%s'" : "%s%s", i ? " " : "", word);
  }
}

/* "About": the commands in force and where their programs are. */
extern "C" PIP_EXPORT LONG APIENTRY pipCustom(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  const EXT_PROTOCOL* pr = ModuleProtocol();
  // Stands in for the file names so that Shown can find their place. It is plain ASCII, so the
  // command shown includes the option SendCommand adds for ASCII names, if the protocol has one.
  static const char kMark[] = "\x01";
  EXT_PARM stored;
  const EXT_PARM* pp = Settings(ppp, &stored);
  PCSZ files[1] = {kMark};
  WORD_LIST words = {0, 0, NULL};
  CHAR sendLine[160], receiveLine[160], sendAt[80], receiveAt[80], reason[WORDS_REASON_LEN];
  CHAR text[640];

  if (SendCommand(pr, pp, files, 1, &words, reason)) {
    Shown(&words, kMark, sendLine, sizeof sendLine);
    Located(words.v[0], sendAt, sizeof sendAt);
  } else {
    Say(sendLine, sizeof sendLine, "(%s)", reason);
    // Without a command there is no program to look for, so its line in the text stays blank.
    sendAt[0] = '\0';
  }
  WordsFree(&words);
  if (ReceiveCommand(pr, pp, NULL, &words, reason)) {
    // With no name given, ReceiveCommand puts this very word where %s stood; a command without %s
    // has no such word and is shown as it is.
    Shown(&words, "./" EXT_RECEIVED_NAME, receiveLine, sizeof receiveLine);
    Located(words.v[0], receiveAt, sizeof receiveAt);
  } else {
    Say(receiveLine, sizeof receiveLine, "(%s)", reason);
    receiveAt[0] = '\0';
  }
  WordsFree(&words);
  Say(text, sizeof text,
      "%s: %s.\n"
      "Sends with: %.70s\n"
      "  program: %s\n"
      "Receives with: %.66s\n"
      "  program: %s\n"
      "Received files are kept only when the program ends well.",
      ExtProtocolName(pr, pp), pr->description, sendLine, sendAt, receiveLine, receiveAt);
  pps->dlgInfoMsg(text);
  return 0;
}
