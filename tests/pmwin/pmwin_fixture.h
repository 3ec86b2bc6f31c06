// pmwin_fixture.h - a test's window system: this thread's queue and a fresh headless driver.
//
// Every test gets its own driver as the backend; its failure handler records the message
// (a test that expects a failure reads failures()), and any unexpected failure fails the
// test. Windows left by a test and queued messages are cleared afterwards.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>
#include <os2ext.h>

#include <memory>
#include <string>
#include <vector>

#include "headless.h"
#include "present.h"
#include "template_builder.h"

namespace pmwin_test {

inline HAB ThreadHab() {
  static HAB hab = [] {
    HAB h = WinInitialize(0);
    WinCreateMsgQueue(h, 0);
    return h;
  }();
  return hab;
}

class PmwinTest : public ::testing::Test {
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

  HWND CreateDlg(const std::vector<Item>& items, PFNWP proc, PVOID param = nullptr,
                 USHORT focus = 0xFFFF, HWND owner = NULLHANDLE) {
    std::vector<BYTE> bytes = BuildTemplate(items, focus);
    return WinCreateDlg(HWND_DESKTOP, owner, proc, reinterpret_cast<PDLGTEMPLATE>(bytes.data()),
                        param);
  }

  HAB hab_ = 0;
  std::unique_ptr<os2::headless::Driver> driver_;
  std::unique_ptr<os2::present::ScopedBackend> scope_;
  std::vector<std::string> failures_;
  bool expect_failures_ = false;
};

}  // namespace pmwin_test
