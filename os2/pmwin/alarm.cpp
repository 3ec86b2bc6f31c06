// alarm.cpp - WinAlarm: the platform's audible alarm, sounded by the presentation backend.
//
// The window system only passes the alarm on: a terminal rings its bell, the headless driver
// counts it so a test or script can see that a key was refused. The backend is called without
// the window system's lock, as it may draw or write to its terminal.
#include "internal.h"

using namespace os2::pmwin;

extern "C" BOOL APIENTRY WinAlarm(HWND hwndDesktop, ULONG rgfType) {
  if (hwndDesktop != HWND_DESKTOP || rgfType > WA_ERROR) {
    SetLastError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  WindowSystem::Get().BackendUnlocked().Alarm();
  return TRUE;
}
