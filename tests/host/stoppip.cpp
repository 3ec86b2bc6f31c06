// stoppip.cpp - a plug-in that paces its upload by a prompt and, when none comes, says why it
// stops through dlgErrorMsg and returns 1, as a line-paced upload does; for the host's tests.
#include <pip.h>

#include <cstring>

extern "C" PIP_EXPORT LONG APIENTRY pipIntro(PIP_SOCKET*, PIP_PLUG* ppp) {
  std::strcpy(ppp->PlugName, "STOP");
  std::strcpy(ppp->PlugDescription, "Stops at the first missing prompt");
  std::strcpy(ppp->PlugCustomButton, "None");
  ppp->PlugPipVersion = PIP_VERSION;
  return 0;
}
extern "C" PIP_EXPORT LONG APIENTRY pipInit(PIP_SOCKET*, PIP_PLUG*) { return 0; }
extern "C" PIP_EXPORT LONG APIENTRY pipSetup(PIP_SOCKET*, PIP_PLUG*) { return 0; }
extern "C" PIP_EXPORT LONG APIENTRY pipCleanup(PIP_SOCKET*, PIP_PLUG*) { return 0; }
extern "C" PIP_EXPORT LONG APIENTRY pipCustom(PIP_SOCKET*, PIP_PLUG*) { return 0; }
extern "C" PIP_EXPORT LONG APIENTRY pipReceive(PIP_SOCKET*, PIP_PLUG*, PSZ, PSZ*) { return 1; }

// Sends the first line, then waits 100 ms for the prompt '>' that never comes.
extern "C" PIP_EXPORT LONG APIENTRY pipSend(PIP_SOCKET* pps, PIP_PLUG*, PSZ path, PSZ*) {
  FILE* f = path != nullptr ? pps->fopen(path, "r", 0) : nullptr;
  if (f == nullptr) return 1;
  for (LONG c = pps->fgetc(f); c != EOF && c != '\n'; c = pps->fgetc(f)) pps->ioSerPutChar((CHAR)c);
  pps->ioSerPutChar('\r');
  pps->fclose(f);
  for (LONG c = pps->ioSerTimedGetChar(100); c != 256; c = pps->ioSerTimedGetChar(100))
    if (c == '>') return 0;
  pps->dlgErrorMsg((PSZ) "no prompt within 100 ms after line 1 \x1b[2J");
  return 1;
}
