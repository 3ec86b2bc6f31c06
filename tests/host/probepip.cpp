// probepip.cpp - a small well-formed plug-in for the host's discovery and choice tests.
//
// Built twice: as PIPPROBE ("Probe"), which serves the host's interface, and as PIPOLD
// ("Old", PROBE_SERVED_VERSION 0x20), which refuses it in pipIntro as a plug-in written for
// an older host would. Every other entry point does nothing and succeeds.
#include <pip.h>
#include <string.h>

#ifndef PROBE_SERVED_VERSION
#define PROBE_SERVED_VERSION PIP_VERSION
#endif
#ifndef PROBE_NAME
#define PROBE_NAME "Probe"
#endif

extern "C" PIP_EXPORT LONG APIENTRY pipIntro(PIP_SOCKET* pps, PIP_PLUG* ppp) {
  if ((pps->PipVersion & PIP_VERSION_MASK) != PROBE_SERVED_VERSION) return 1;
  strcpy(ppp->PlugName, PROBE_NAME);
  strcpy(ppp->PlugDescription, "Probe plug-in of the host's tests");
  strcpy(ppp->PlugCustomButton, "Probe");
  ppp->PlugType = 1;
  ppp->PlugPipVersion = PROBE_SERVED_VERSION;
  return 0;
}

#define CALL(name) \
  extern "C" PIP_EXPORT LONG APIENTRY name(PIP_SOCKET*, PIP_PLUG*) { return 0; }
#define XFER(name) \
  extern "C" PIP_EXPORT LONG APIENTRY name(PIP_SOCKET*, PIP_PLUG*, PSZ, PSZ*) { return 0; }

CALL(pipInit)
CALL(pipSetup)
CALL(pipCleanup)
CALL(pipCustom)
XFER(pipSend)
XFER(pipReceive)
