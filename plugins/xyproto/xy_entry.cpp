/*
 * xy_entry.cpp - the shared entry points of PIPXMODM and PIPYMODM.
 *
 * XMODEM sends one file and receives one under a name given by the host or asked for, since
 * the protocol carries none; YMODEM sends the host's whole list and receives under the
 * sender's names. Every refusal returns 1 before anything is sent.
 */
#include <stdlib.h>
#include <string.h>

#include "pip_windows.h"
#include "xy_entry.h"
#include "xy_host.h"
#include "xy_windows.h"

// Carries each call from the host to the transfer engine, with the differences between the two
// protocols read from the XY_KIND the caller passes. Init loads the settings into a heap block;
// setup edits them, and send and receive hand them to XyHostSend or XyHostReceive, which run the
// whole transfer before returning. Cleanup frees the block.
static BOOL VersionServed(PIP_SOCKET* pps) {
  return (pps->PipVersion & PIP_VERSION_MASK) == PIP_VERSION;
}

LONG XyIntro(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp) {
  if (!VersionServed(pps)) return 1;
  strcpy(ppp->PlugName, pk->pszProtocol);
  strcpy(ppp->PlugDescription, pk->pszDescription);
  ppp->PlugType = PIP_TYPE_TRANSFER;
  ppp->PlugBits = 0x4431;
  strcpy(ppp->PlugCustomButton, "About");
  ppp->PlugPipVersion = PIP_VERSION;
  return 0;
}

LONG XyInit(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp) {
  if (!VersionServed(pps)) return 1;
  PXY_PARM pp = (PXY_PARM)calloc(1, sizeof(XY_PARM));
  // Stored before the NULL test, so a failed allocation leaves PlugPrivate NULL, which the other
  // entry points test for.
  ppp->PlugPrivate = pp;
  if (pp == NULL) return 1;
  XyLoadParm(pk, pp);
  return 0;
}

LONG XySetup(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp) {
  if (!VersionServed(pps)) return 1;
  if (ppp->PlugPrivate == NULL || pps->hab == 0) return 1;
  // The dialog edits a copy: only DID_OK brings it back into the live block and the profile. Any
  // other result except DID_ERROR changes nothing and still returns 0.
  XY_PARM work = *(PXY_PARM)ppp->PlugPrivate;
  ULONG rc = XyRunOptionsDialog(pps, ppp, pk, &work);
  if (rc == DID_ERROR) return 1;
  if (rc == DID_OK) {
    *(PXY_PARM)ppp->PlugPrivate = work;
    XyStoreParm(pk, &work);
  }
  return 0;
}

LONG XySendEntry(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path, PSZ* multipath) {
  CHAR start[CCHMAXPATH];
  CHAR chosen[CCHMAXPATH];
  PSZ one[2];

  if (!VersionServed(pps)) return 1;
  if (ppp->PlugPrivate == NULL) return 1;
  const XY_PARM* pp = (const XY_PARM*)ppp->PlugPrivate;
  // Two or more names are refused when the kind's last variant comes before YMODEM; a list of one
  // passes and takes precedence over path.
  if (multipath != NULL && multipath[0] != NULL && multipath[1] != NULL && pk->last < XY_YMODEM) {
    pps->dlgErrorMsg((PSZ) "XMODEM sends one file at a time; YMODEM sends several");
    return 1;
  }
  if (multipath != NULL && multipath[0] != NULL) return XyHostSend(pps, pp, multipath);
  if (path == NULL) {
    if (pps->hab == 0) return 1;
    memcpy(start, pps->szUploadDir, CCHMAXPATH);
    start[CCHMAXPATH - 1] = '\0';
    if (!AskFilename("File to send", start, chosen)) return 1;
    path = chosen;
  }
  // XyHostSend counts names up to a NULL, so a single path is wrapped as a list of two entries.
  one[0] = path;
  one[1] = NULL;
  return XyHostSend(pps, pp, one);
}

LONG XyReceiveEntry(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path, PSZ* multipath) {
  XY_PARM stored;
  CHAR name[CCHMAXPATH];
  (void)multipath;

  if (!VersionServed(pps)) return 1;
  if (ppp->PlugPrivate != NULL)
    stored = *(const XY_PARM*)ppp->PlugPrivate;
  else
    XyLoadParm(pk, &stored);
  // The sender's block 0 names the files here, so path is ignored.
  if (pk->last >= XY_YMODEM) return XyHostReceive(pps, &stored, NULL);
  if (path == NULL || path[0] == '\0') {
    // Without an anchor block no dialog can ask for the name, so the user gets a message instead.
    if (pps->hab == 0) {
      pps->dlgErrorMsg((PSZ) "XMODEM carries no file name: give one to receive into");
      return 1;
    }
    if (!XyAskReceiveName(pps, ppp, name)) return 1;
    path = name;
  }
  return XyHostReceive(pps, &stored, path);
}

LONG XyCleanup(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp) {
  (void)pk;
  if (!VersionServed(pps) || ppp->PlugPrivate == NULL) return 1;
  free(ppp->PlugPrivate);
  // Cleared so that a second cleanup returns 1 instead of freeing the block twice.
  ppp->PlugPrivate = NULL;
  return 0;
}

LONG XyCustom(const XY_KIND* pk, PIP_SOCKET* pps, PIP_PLUG* ppp) {
  XY_PARM stored;
  CHAR text[400];
  if (ppp->PlugPrivate != NULL)
    stored = *(const XY_PARM*)ppp->PlugPrivate;
  else
    XyLoadParm(pk, &stored);
  XyDescribeParm(pk, &stored, text, sizeof text);
  pps->dlgInfoMsg(text);
  return 0;
}
