/*
 * pipymodm.cpp - the YMODEM plug-in's seven entry points (what it does: pipymodm.h).
 *
 * Each entry point hands the call to the implementation both XMODEM and YMODEM share
 * (plugins/xyproto/xy_entry.h) with this plug-in's kind: its names, its profile key and the
 * variants it offers. The module's own part is its dialog templates (pipymodm.rc).
 */
#include <pip.h>

#include "xy_entry.h"

static const XY_KIND kYmodem = {"YMODEM",  "YMODEM batch, 1K blocks, and YMODEM-g",
                                "YMODEM",  "YMODEM Options",
                                XY_YMODEM, XY_YMODEM_G,
                                XY_YMODEM};

extern "C" PIP_EXPORT LONG APIENTRY pipIntro(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  return XyIntro(&kYmodem, pps, ppp);
}

extern "C" PIP_EXPORT LONG APIENTRY pipInit(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  return XyInit(&kYmodem, pps, ppp);
}

extern "C" PIP_EXPORT LONG APIENTRY pipSetup(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  return XySetup(&kYmodem, pps, ppp);
}

extern "C" PIP_EXPORT LONG APIENTRY pipSend(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path,
                                            PSZ* multipath) {
  return XySendEntry(&kYmodem, pps, ppp, path, multipath);
}

extern "C" PIP_EXPORT LONG APIENTRY pipReceive(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path,
                                               PSZ* multipath) {
  return XyReceiveEntry(&kYmodem, pps, ppp, path, multipath);
}

extern "C" PIP_EXPORT LONG APIENTRY pipCleanup(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  return XyCleanup(&kYmodem, pps, ppp);
}

/* "About": the settings in force in one message; the stored ones before pipInit. */
extern "C" PIP_EXPORT LONG APIENTRY pipCustom(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  return XyCustom(&kYmodem, pps, ppp);
}
