// badpip.cpp - a plug-in module without pipCustom, for the host's refusal test.
#include <pip.h>

#define STUB(name) \
  extern "C" PIP_EXPORT LONG APIENTRY name(PIP_SOCKET*, PIP_PLUG*) { return 1; }
#define XFER(name) \
  extern "C" PIP_EXPORT LONG APIENTRY name(PIP_SOCKET*, PIP_PLUG*, PSZ, PSZ*) { return 1; }

STUB(pipIntro)
STUB(pipInit)
STUB(pipSetup)
STUB(pipCleanup)
XFER(pipSend)
XFER(pipReceive)
