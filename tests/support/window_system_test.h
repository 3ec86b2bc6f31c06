// window_system_test.h - the window system as a test gets it: this thread's anchor block and
// queue, and a fresh headless driver as the person at the screen.
//
// ThreadHab() initialises the calling thread once; every window a test creates belongs to it.
// HeadlessWindowTest installs a new driver for each test and records what the driver reports as
// a failure (a test that expects one sets expect_failures_ and reads failures_); any other
// failure fails the test. Windows a test leaves and messages still queued are cleared after it.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>
#include <os2ext.h>

#include <memory>
#include <string>
#include <vector>

#include "headless.h"
#include "present.h"

namespace testsupport {

inline HAB ThreadHab() {
  static HAB hab = [] {
    HAB h = WinInitialize(0);
    WinCreateMsgQueue(h, 0);
    return h;
  }();
  return hab;
}

class HeadlessWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hab_ = ThreadHab();
    driver_ = std::make_unique<os2::headless::Driver>();
    driver_->SetFailureHandler([this](const std::string& m) { failures_.push_back(m); });
    scope_ = std::make_unique<os2::present::ScopedBackend>(*driver_);
  }

  void TearDown() override {
    for (HWND root : {HWND_DESKTOP, HWND_OBJECT})
      while (HWND h = WinQueryWindow(root, QW_TOP)) WinDestroyWindow(h);
    QMSG q;
    while (WinPeekMsg(hab_, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
    }
    WinSetFocus(HWND_DESKTOP, NULLHANDLE);
    if (!expect_failures_)
      for (const auto& f : failures_) ADD_FAILURE() << "driver failure: " << f;
    scope_.reset();
    WinGetLastError(hab_);
  }

  HAB hab_ = 0;
  std::unique_ptr<os2::headless::Driver> driver_;
  std::unique_ptr<os2::present::ScopedBackend> scope_;
  std::vector<std::string> failures_;
  bool expect_failures_ = false;
};

}  // namespace testsupport
