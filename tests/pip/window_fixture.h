// window_fixture.h - a test's window system: the thread's queue, a fresh headless driver as
// the person at the screen, and the built plug-in module for its dialog templates.
#pragma once

#include <string>

#include "window_system_test.h"

namespace piptest {

using testsupport::ThreadHab;

// The window system plus the built plug-in module, whose dialog templates the tests load.
class WindowTest : public testsupport::HeadlessWindowTest {
 protected:
  void SetUp() override {
    HeadlessWindowTest::SetUp();
    std::string path = std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so";
    ASSERT_EQ(DosLoadModule(nullptr, 0, path.c_str(), &hmod_), NO_ERROR);
  }

  void TearDown() override {
    HeadlessWindowTest::TearDown();
    DosFreeModule(hmod_);
  }

  // A plain top-level window standing in for the host's frame.
  HWND Frame(LONG x, LONG y, LONG cx, LONG cy, HWND parent = HWND_DESKTOP) {
    return WinCreateWindow(parent, WC_FRAME, "frame", WS_VISIBLE, x, y, cx, cy, NULLHANDLE,
                           HWND_TOP, 7, nullptr, nullptr);
  }

  SWP Pos(HWND hwnd) {
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    return swp;
  }

  std::string ItemText(HWND dlg, ULONG id) {
    char buf[300] = "";
    WinQueryDlgItemText(dlg, id, sizeof buf, buf);
    return buf;
  }

  HMODULE hmod_ = 0;
};

}  // namespace piptest
