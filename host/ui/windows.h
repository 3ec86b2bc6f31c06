// windows.h - the host's place in the window system: its anchor block, queue and frame window.
//
// The host is an ordinary program of the platform: it initialises the window system on its
// thread, creates a message queue and a frame window the size of the screen, and pumps the
// queue once per pass of its loop. The plug-in's dialogs are owned by that frame. Keys that no
// dialog takes reach the frame and go to the key handler (the terminal sends them on the line).
#pragma once

#include <os2.h>

#include <functional>

namespace mirravane {

class HostWindows {
 public:
  // flags and character/virtual key of a WM_CHAR that reached the frame.
  using KeyHandler = std::function<void(ULONG flags, USHORT ch, USHORT vk)>;

  HostWindows();
  HostWindows(const HostWindows&) = delete;
  HostWindows& operator=(const HostWindows&) = delete;
  ~HostWindows();

  bool ok() const { return hab_ != 0 && hmq_ != 0 && frame_ != 0; }
  HAB hab() const { return hab_; }
  HWND frame() const { return frame_; }

  void set_key_handler(KeyHandler handler) { keys_ = std::move(handler); }
  // Gives the keyboard to the frame (when no dialog is up).
  void Focus();
  // Makes the frame the size of the screen again (after the terminal was resized).
  void FitScreen();

  // Dispatches every waiting message and input without blocking.
  void Pump();

 private:
  static MRESULT EXPENTRY FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND frame_ = 0;
  KeyHandler keys_;
};

}  // namespace mirravane
