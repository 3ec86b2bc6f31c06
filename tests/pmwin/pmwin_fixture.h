// pmwin_fixture.h - a test's window system (see window_system_test.h) and dialogs built from
// templates made in the test.
#pragma once

#include <vector>

#include "template_builder.h"
#include "window_system_test.h"

namespace pmwin_test {

using testsupport::ThreadHab;

class PmwinTest : public testsupport::HeadlessWindowTest {
 protected:
  HWND CreateDlg(const std::vector<Item>& items, PFNWP proc, PVOID param = nullptr,
                 USHORT focus = 0xFFFF, HWND owner = NULLHANDLE) {
    std::vector<BYTE> bytes = BuildTemplate(items, focus);
    return WinCreateDlg(HWND_DESKTOP, owner, proc, reinterpret_cast<PDLGTEMPLATE>(bytes.data()),
                        param);
  }
};

}  // namespace pmwin_test
