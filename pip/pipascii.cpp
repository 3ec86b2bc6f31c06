/*
 * pipascii.cpp - the ASCII upload plug-in: types a text file into the remote side.
 *
 * The host calls the seven exported entry points with its PIP_SOCKET and this plug-in's
 * PIP_PLUG. All lasting state is the settings block TRANSFER_PARM hanging from PlugPrivate
 * between pipInit and pipCleanup; the library keeps nothing of its own from call to call.
 * Every entry point but pipReceive and pipCustom first checks the host's interface version and
 * returns 1, having changed nothing, when it does not serve it. No failure is shown or logged:
 * the result code is the only report.
 */
#include <stdlib.h>
#include <string.h>

#include "pip.h"
#include "pipascii.h"

/* The settings block, stored in the profile exactly as it lies in memory (12 bytes). */
typedef struct _TRANSFER_PARM {
  LONG delay;       /* milliseconds to wait after each character sent */
  BOOL show_echo;   /* copy received characters to the terminal screen during an upload */
  CHAR entrybuf[4]; /* spare; travels only inside the stored image */
} TRANSFER_PARM, *PTRANSFER_PARM;

static_assert(sizeof(TRANSFER_PARM) == 12, "the stored settings block is 12 bytes");

#define PRF_APPNAME "Mirravane PIPs"
#define PRF_KEYNAME "Ascii by T.Wendlow"

#define DEFAULT_DELAY 20
#define DEFAULT_SHOW_ECHO 1

static BOOL VersionServed(PIP_SOCKET *pps) {
  return (pps->PipVersion & PIP_VERSION_MASK) == PIP_VERSION;
}

/* Overlays the defaults with what the profile holds, byte for byte from the start of the
 * block. A missing, short or unreadable entry leaves the rest of the defaults in place. */
static void LoadSettings(PTRANSFER_PARM ptp) {
  ULONG cb = sizeof(TRANSFER_PARM);
  PrfQueryProfileData(HINI_USERPROFILE, PRF_APPNAME, PRF_KEYNAME, ptp, &cb);
}

extern "C" PIP_EXPORT LONG APIENTRY pipIntro(PIP_SOCKET *pps, PIP_PLUG *ppp) {
  static const CHAR autoUpload[] = {(CHAR)0xFE, (CHAR)0xFF, 'U', 'P', 0};

  if (!VersionServed(pps)) return 1;
  memcpy(ppp->PlugAutoUpload, autoUpload, sizeof autoUpload);
  strcpy(ppp->PlugName, "ASCII");
  strcpy(ppp->PlugDescription, "Upload of ASCII files");
  ppp->PlugType = 1;
  ppp->PlugBits = 0x4431;
  strcpy(ppp->PlugCustomButton, "Hello");
  ppp->PlugPipVersion = PIP_VERSION;
  return 0;
}

extern "C" PIP_EXPORT LONG APIENTRY pipInit(PIP_SOCKET *pps, PIP_PLUG *ppp) {
  PTRANSFER_PARM ptp;

  if (!VersionServed(pps)) return 1;
  ptp = (PTRANSFER_PARM)calloc(1, sizeof(TRANSFER_PARM));
  ppp->PlugPrivate = ptp;
  if (ptp == NULL) return 1;
  ptp->delay = DEFAULT_DELAY;
  ptp->show_echo = DEFAULT_SHOW_ECHO;
  LoadSettings(ptp);
  return 0;
}

extern "C" PIP_EXPORT LONG APIENTRY pipSetup(PIP_SOCKET *pps, PIP_PLUG *ppp) {
  if (!VersionServed(pps)) return 1;
  if (ppp->PlugPrivate == NULL || pps->hab == 0) return 1;
  return 1; /* the options dialog is not built yet */
}

extern "C" PIP_EXPORT LONG APIENTRY pipSend(PIP_SOCKET *pps, PIP_PLUG *ppp, PSZ path,
                                            PSZ *multipath) {
  (void)path;
  if (!VersionServed(pps)) return 1;
  if (ppp->PlugPrivate == NULL || multipath != NULL) return 1;
  return 1; /* the upload is not built yet */
}

extern "C" PIP_EXPORT LONG APIENTRY pipReceive(PIP_SOCKET *pps, PIP_PLUG *ppp, PSZ path,
                                               PSZ *multipath) {
  (void)pps;
  (void)ppp;
  (void)path;
  (void)multipath;
  return 1; /* this protocol only uploads */
}

extern "C" PIP_EXPORT LONG APIENTRY pipCleanup(PIP_SOCKET *pps, PIP_PLUG *ppp) {
  if (!VersionServed(pps) || ppp->PlugPrivate == NULL) return 1;
  free(ppp->PlugPrivate);
  ppp->PlugPrivate = NULL;
  return 0;
}

extern "C" PIP_EXPORT LONG APIENTRY pipCustom(PIP_SOCKET *pps, PIP_PLUG *ppp) {
  (void)ppp;
  pps->dlgInfoMsg((PSZ) "Hello!");
  return 0;
}
