// tree_view.h - the read-only view of the window tree that presentation backends walk.
//
// Each call takes the window system's lock and copies what it reports, so a backend may
// call it from any thread and keep the answers; it never changes a window.
#pragma once

#include "present.h"

namespace os2::pmwin {

class WindowSystem;

class TreeView final : public present::WindowTree {
 public:
  explicit TreeView(WindowSystem& system) : system_(system) {}
  std::vector<HWND> TopLevel() const override;
  std::vector<HWND> Children(HWND hwnd) const override;
  std::optional<present::WindowInfo> Describe(HWND hwnd) const override;
  HWND Focus() const override;
  HWND ModalWindow() const override;

 private:
  WindowSystem& system_;
};

}  // namespace os2::pmwin
