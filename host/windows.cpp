// windows.cpp - initialising the window system and the host's frame window.
#include "windows.h"

namespace mirravane {

// Creates the anchor block, queue and frame in that order, and releases them in reverse; a failed
// step leaves the later handles 0, so ok() is false and the destructor skips them.
HostWindows::HostWindows() {
  hab_ = WinInitialize(0);
  if (hab_ == 0) return;
  hmq_ = WinCreateMsgQueue(hab_, 0);
  if (hmq_ == 0) return;
  SWP screen{};
  WinQueryWindowPos(HWND_DESKTOP, &screen);
  frame_ = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Mirravane", WS_VISIBLE, 0, 0, screen.cx,
                           screen.cy, NULLHANDLE, HWND_BOTTOM, 1, nullptr, nullptr);
}

HostWindows::~HostWindows() {
  if (frame_ != 0) WinDestroyWindow(frame_);
  if (hmq_ != 0) WinDestroyMsgQueue(hmq_);
  if (hab_ != 0) WinTerminate(hab_);
}

void HostWindows::Pump() {
  // PM_REMOVE takes each message off the queue, so the loop ends once none is waiting.
  QMSG qmsg;
  while (WinPeekMsg(hab_, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &qmsg);
}

}  // namespace mirravane
