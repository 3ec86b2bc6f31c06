// window_fixture.h - a test's window system: the thread's queue, a fresh headless driver as
// the person at the screen, and the built plug-in module for its dialog templates.
#pragma once

#include <gtest/gtest.h>

#include <headless.h>
#include <os2ext.h>
#include <present.h>

#include <memory>
#include <string>
#include <vector>

namespace piptest {

inline HAB ThreadHab() {
  static HAB hab = [] {
    HAB h = WinInitialize(0);
    WinCreateMsgQueue(h, 0);
    return h;
  }();
  return hab;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hab_ = ThreadHab();
    driver_ = std::make_unique<os2::headless::Driver>();
    driver_->SetFailureHandler([this](const std::string& m) { failures_.push_back(m); });
    scope_ = std::make_unique<os2::present::ScopedBackend>(*driver_);
    std::string path = std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so";
    ASSERT_EQ(DosLoadModule(nullptr, 0, path.c_str(), &hmod_), NO_ERROR);
  }

  void TearDown() override {
    while (HWND h = WinQueryWindow(HWND_DESKTOP, QW_TOP)) WinDestroyWindow(h);
    QMSG q;
    while (WinPeekMsg(hab_, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
    }
    for (const auto& f : failures_) ADD_FAILURE() << "driver failure: " << f;
    scope_.reset();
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

  HAB hab_ = 0;
  HMODULE hmod_ = 0;
  std::unique_ptr<os2::headless::Driver> driver_;
  std::unique_ptr<os2::present::ScopedBackend> scope_;
  std::vector<std::string> failures_;
};

}  // namespace piptest
