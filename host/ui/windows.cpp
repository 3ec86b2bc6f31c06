// windows.cpp - initialising the window system and the host's frame window.
#include "ui/windows.h"

#include <os2ext.h>

namespace mirravane {
namespace {

// Registers a window class whose procedure passes key presses to the owner's handler, and holds
// the anchor block, queue and screen-sized frame from construction to destruction. The static
// procedure finds the object through g_windows, which the constructor sets last and the destructor
// clears before destroying the frame.
constexpr char kFrameClass[] = "MirravaneTerminal";
HostWindows* g_windows = nullptr;  // the frame's procedure reaches its owner here

}  // namespace

MRESULT EXPENTRY HostWindows::FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CHAR && g_windows != nullptr && g_windows->keys_) {
    ULONG flags = SHORT1FROMMP(mp1);
    // Releases are dropped but still answered TRUE, so with a handler set no WM_CHAR reaches the
    // default procedure.
    if (!(flags & KC_KEYUP)) g_windows->keys_(flags, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
    return (MRESULT)TRUE;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HostWindows::HostWindows() {
  hab_ = WinInitialize(0);
  // Stopping early leaves the later handles 0, which ok() reports and the destructor skips.
  if (hab_ == 0) return;
  hmq_ = WinCreateMsgQueue(hab_, 0);
  if (hmq_ == 0) return;
  WinRegisterClass(hab_, kFrameClass, FrameProc, 0, 0);
  SWP screen{};
  WinQueryWindowPos(HWND_DESKTOP, &screen);
  frame_ = WinCreateWindow(HWND_DESKTOP, kFrameClass, "Mirravane", WS_VISIBLE, 0, 0, screen.cx,
                           screen.cy, NULLHANDLE, HWND_BOTTOM, 1, nullptr, nullptr);
  g_windows = this;
}

HostWindows::~HostWindows() {
  if (g_windows == this) g_windows = nullptr;
  if (frame_ != 0) WinDestroyWindow(frame_);
  if (hmq_ != 0) WinDestroyMsgQueue(hmq_);
  if (hab_ != 0) WinTerminate(hab_);
}

void HostWindows::Focus() { WinSetFocus(HWND_DESKTOP, frame_); }

void HostWindows::FitScreen() {
  SWP screen{};
  WinQueryWindowPos(HWND_DESKTOP, &screen);
  WinSetWindowPos(frame_, NULLHANDLE, 0, 0, screen.cx, screen.cy, SWP_MOVE | SWP_SIZE);
}

void HostWindows::Pump() { Os2ProcessPending(hab_); }

}  // namespace mirravane
