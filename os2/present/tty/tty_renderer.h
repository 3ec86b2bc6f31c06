// tty_renderer.h - draws the window system's windows into a canvas.
//
// Visible top-level windows in z-order, bottom first, each on its own grid, then their visible
// children, clipped to the parent's inside: frames with border and title, static text, "[ OK ]"
// buttons, "[x] Text" check boxes, "(*) Text" radio buttons, entry fields, other windows by
// their text (reversed when highlighted). Texts are one line, never wrapped, clipped by width.
// The host's own frame is left to the host's painter. It only reads the tree.
#pragma once

#include <vector>

#include "present.h"
#include "tty_canvas.h"
#include "tty_layout.h"
#include "tty_theme.h"

namespace os2::tty {

struct DrawnWindow {
  HWND hwnd = NULLHANDLE;
  CellRect cells;  // where it was drawn (before clipping to the screen)
  Grid grid;       // the grid its windows were mapped with
};

class Renderer {
 public:
  explicit Renderer(const Theme& theme) : theme_(theme) {}
  const Theme& theme() const { return theme_; }
  void set_theme(const Theme& theme) { theme_ = theme; }

  // Draws the windows over what the canvas holds (the canvas is the screen: its size in cells
  // is the screen's). host names the host's frame (NULLHANDLE: recognise it by its shape).
  // Returns the top-level windows drawn, bottom first. The focused entry field places the
  // canvas's cursor; a focus on any other drawn window hides it.
  std::vector<DrawnWindow> Draw(const present::WindowTree& tree, HWND host, Canvas& canvas) const;

  // Whether a top-level window is the host's frame by its shape on a screen of this size.
  static bool LooksLikeHostFrame(const present::WindowInfo& info, present::Size screen);

 private:
  Theme theme_;
};

}  // namespace os2::tty
