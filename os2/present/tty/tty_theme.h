// tty_theme.h - how windows look on a terminal: attributes per role, box characters, colours.
//
// Two themes: with colours (grey dialogs with black text, a blue title bar for the active
// window, cyan entry fields) and without (plain text, reverse video for what is active,
// focused or selected, underlined entry fields), so everything stays readable on a monochrome
// terminal. Box lines are Unicode when the locale is UTF-8, else ASCII.
#pragma once

#include <os2.h>

#include <utility>

#include "tty_canvas.h"

namespace os2::tty {

struct BoxChars {
  char32_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

struct Theme {
  bool colour = false;
  BoxChars box{};
  Attr screen;        // the screen where nothing is drawn
  Attr dialog;        // frame interior, labels, borders
  Attr title;         // title of a window that is not active
  Attr title_active;  // title of the active window
  Attr button;        // a push button's label
  Attr focus;         // the focused button's label, check box or radio button text
  Attr entry;         // an entry field's area
  Attr selection;     // selected text in the focused entry field
  Attr highlight;     // highlighted rows (lists)
  Attr disabled;      // labels of disabled controls

  static Theme Colour(bool unicode);
  static Theme Mono(bool unicode);
};

// The nearest of the eight basic colours (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white) to an RGB value (0xRRGGBB).
int NearestBasicColour(ULONG rgb);

// A palette index (0..255) as a terminal with `colours` colours can show it: the index to
// use and whether to add bold (bright colours on an 8-colour terminal). -1 stays -1.
std::pair<int, bool> FoldColour(int index, int colours);

}  // namespace os2::tty
