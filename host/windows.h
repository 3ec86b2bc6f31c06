// windows.h - the host's place in the window system: its anchor block, queue and frame window.
//
// The host is an ordinary program of the platform: it initialises the window system on its
// thread, creates a message queue and a frame window the size of the screen, and pumps the
// queue once per pass of its loop. The plug-in's dialogs are owned by that frame.
#pragma once

#include <os2.h>

namespace mirravane {

class HostWindows {
 public:
  HostWindows();
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;
  ~HostWindows();

  bool ok() const { return hab_ != 0 && hmq_ != 0 && frame_ != 0; }
  HAB hab() const { return hab_; }
  HWND frame() const { return frame_; }

  // Dispatches every waiting message and input without blocking.
  void Pump();

 private:
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND frame_ = 0;
};

}  // namespace mirravane
