// tty_fixture.h - shared pieces of the tty backend's tests.
//
// Widths depend on LC_CTYPE, so every test runs under C.UTF-8 (always present on Debian).
// FakeTree is a window tree made of plain WindowInfo records, for drawing tests that need
// exact control over what the window system would report.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>
#include <vector>

#include "present.h"
#include "tty_canvas.h"

namespace tty_test {

class TtyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

// Windows by handle; children and top-level windows in z-order, topmost first.
class FakeTree final : public os2::present::WindowTree {
 public:
  // Adds a window (parent HWND_DESKTOP for a top-level one) above its existing siblings.
  os2::present::WindowInfo& Add(os2::present::WindowInfo info) {
    info.hwnd = next_++;
    if (info.parent == NULLHANDLE) info.parent = HWND_DESKTOP;
    auto& siblings = children_[info.parent];
    siblings.insert(siblings.begin(), info.hwnd);
    return windows_[info.hwnd] = info;
  }
  std::vector<HWND> TopLevel() const override { return Children(HWND_DESKTOP); }
  std::vector<HWND> Children(HWND hwnd) const override {
    auto it = children_.find(hwnd);
    return it == children_.end() ? std::vector<HWND>{} : it->second;
  }
  std::optional<os2::present::WindowInfo> Describe(HWND hwnd) const override {
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
  }
  HWND Focus() const override {
    for (const auto& [h, w] : windows_)
      if (w.focused) return h;
    return NULLHANDLE;
  }
  HWND ModalWindow() const override { return NULLHANDLE; }
  os2::present::WindowInfo& at(HWND hwnd) { return windows_.at(hwnd); }

 private:
  HWND next_ = 0x10000 | 2;
  std::map<HWND, os2::present::WindowInfo> windows_;
  std::map<HWND, std::vector<HWND>> children_;
};

// A window in screen pels (origin lower left).
inline os2::present::WindowInfo Win(os2::present::Kind kind, std::string text, LONG x, LONG y,
                                    LONG cx, LONG cy, HWND parent = NULLHANDLE) {
  os2::present::WindowInfo w;
  w.kind = kind;
  w.text = std::move(text);
  w.rect = {x, y, cx, cy};
  w.parent = parent;
  w.visible = true;
  return w;
}

}  // namespace tty_test
