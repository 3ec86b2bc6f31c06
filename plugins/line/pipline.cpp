/*
 * pipline.cpp - the line upload plug-in's seven entry points (what it does: pipline.h).
 *
 * All lasting state is the settings block LINE_PARM hanging from PlugPrivate between pipInit
 * and pipCleanup; the library keeps nothing of its own from call to call. pipIntro, pipInit,
 * pipSetup, pipSend and pipCleanup first check the host's interface version and return 1,
 * having changed nothing, when they do not serve it; pipReceive refuses every call and
 * pipCustom applies no test, as with every PIP on these entry points.
 */
#include <stdlib.h>
#include <string.h>

#include <pip.h>

#include "line_parm.h"
#include "line_upload.h"
#include "line_windows.h"

static BOOL VersionServed(PIP_SOCKET* pps) {
  return (pps->PipVersion & PIP_VERSION_MASK) == PIP_VERSION;
}

extern "C" PIP_EXPORT LONG APIENTRY pipIntro(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  static const CHAR autoUpload[] = {(CHAR)0xFE, (CHAR)0xFF, 'L', 'U', 0};

  if (!VersionServed(pps)) return 1;
  memcpy(ppp->PlugAutoUpload, autoUpload, sizeof autoUpload);
  strcpy(ppp->PlugName, "Line");
  strcpy(ppp->PlugDescription, "Line upload paced by echo and prompt");
  ppp->PlugType = 1;
  ppp->PlugBits = 0x4431;
  strcpy(ppp->PlugCustomButton, "About");
  ppp->PlugPipVersion = PIP_VERSION;
  return 0;
}

extern "C" PIP_EXPORT LONG APIENTRY pipInit(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  PLINE_PARM pp;

  if (!VersionServed(pps)) return 1;
  pp = (PLINE_PARM)calloc(1, sizeof(LINE_PARM));
  ppp->PlugPrivate = pp;
  if (pp == NULL) return 1;
  LoadLineParm(pp);
  return 0;
}

/* The options dialog works on a copy; OK takes it and writes it to the profile. */
extern "C" PIP_EXPORT LONG APIENTRY pipSetup(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  LINE_PARM work;
  ULONG rc;

  if (!VersionServed(pps)) return 1;
  if (ppp->PlugPrivate == NULL || pps->hab == 0) return 1;
  memcpy(&work, ppp->PlugPrivate, sizeof work);
  rc = RunOptionsDialog(pps, ppp, &work);
  if (rc == DID_ERROR) return 1; /* a dialog that never showed is not a setup that ended */
  if (rc == DID_OK) {
    memcpy(ppp->PlugPrivate, &work, sizeof work);
    StoreLineParm(&work);
  }
  return 0;
}

extern "C" PIP_EXPORT LONG APIENTRY pipSend(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path,
                                            PSZ* multipath) {
  CHAR start[CCHMAXPATH];
  CHAR chosen[CCHMAXPATH];

  if (!VersionServed(pps)) return 1;
  if (ppp->PlugPrivate == NULL || multipath != NULL) return 1;
  if (path == NULL) {
    if (pps->hab == 0) return 1;
    memcpy(start, pps->szUploadDir, CCHMAXPATH);
    start[CCHMAXPATH - 1] = '\0';
    if (!AskFilename("File to send", start, chosen)) return 1;
    path = chosen;
  }
  return RunUpload(pps, ppp, (const LINE_PARM*)ppp->PlugPrivate, path);
}

extern "C" PIP_EXPORT LONG APIENTRY pipReceive(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path,
                                               PSZ* multipath) {
  (void)pps;
  (void)ppp;
  (void)path;
  (void)multipath;
  return 1; /* this protocol only uploads */
}

extern "C" PIP_EXPORT LONG APIENTRY pipCleanup(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  if (!VersionServed(pps) || ppp->PlugPrivate == NULL) return 1;
  free(ppp->PlugPrivate);
  ppp->PlugPrivate = NULL;
  return 0;
}

/* "About": the settings in force, in one message; the stored ones before pipInit. */
extern "C" PIP_EXPORT LONG APIENTRY pipCustom(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  LINE_PARM stored;
  CHAR text[640];

  if (ppp->PlugPrivate != NULL)
    memcpy(&stored, ppp->PlugPrivate, sizeof stored);
  else
    LoadLineParm(&stored);
  LineParmCheck(&stored); /* the texts are shown: they must end within their fields */
  DescribeLineParm(&stored, text, sizeof text);
  pps->dlgInfoMsg(text);
  return 0;
}
