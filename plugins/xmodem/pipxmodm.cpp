/*
 * pipxmodm.cpp - the XMODEM plug-in's seven entry points (what it does: pipxmodm.h).
 *
 * Each entry point hands the call to the implementation both XMODEM and YMODEM share
 * (plugins/xyproto/xy_entry.h) with this plug-in's kind: its names, its profile key and the
 * variants it offers. The module's own part is its dialog templates (pipxmodm.rc).
 */
#include <pip.h>

#include "xy_entry.h"

static const XY_KIND kXmodem = {
    "XMODEM", "XMODEM: checksum, CRC and 1K blocks", "XMODEM", "XMODEM Options", XY_CHECKSUM, XY_1K,
    XY_CRC};

extern "C" PIP_EXPORT LONG APIENTRY pipIntro(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  return XyIntro(&kXmodem, pps, ppp);
}

extern "C" PIP_EXPORT LONG APIENTRY pipInit(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  return XyInit(&kXmodem, pps, ppp);
}

extern "C" PIP_EXPORT LONG APIENTRY pipSetup(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  return XySetup(&kXmodem, pps, ppp);
}

extern "C" PIP_EXPORT LONG APIENTRY pipSend(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path,
                                            PSZ* multipath) {
  return XySendEntry(&kXmodem, pps, ppp, path, multipath);
}

extern "C" PIP_EXPORT LONG APIENTRY pipReceive(PIP_SOCKET* pps, PIP_PLUG* ppp, PSZ path,
                                               PSZ* multipath) {
  return XyReceiveEntry(&kXmodem, pps, ppp, path, multipath);
}

extern "C" PIP_EXPORT LONG APIENTRY pipCleanup(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  return XyCleanup(&kXmodem, pps, ppp);
}

/* "About": the settings in force in one message; the stored ones before pipInit. */
extern "C" PIP_EXPORT LONG APIENTRY pipCustom(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  return XyCustom(&kXmodem, pps, ppp);
}
