// dialog_layout.h - the file dialog's look: its controls, their places, its binary template.
//
// The dialog is laid out on the character grid (8 x 16 pels, 4 x 8 dialog units per cell), so
// a terminal shows it as it is planned; the list gets as many rows as the screen's height
// allows (FDLG_MIN_ROWS to FDLG_MAX_ROWS). The template is the platform's binary format, built
// byte by byte in memory, so the dialog needs no resource of any module.
#pragma once

#include <os2.h>

#include <cstddef>
#include <vector>

namespace os2::pmctls {

struct Layout {
  LONG cols = 0;         // the dialog's width in cells, border included
  LONG lines = 0;        // its height in cells, title bar and border included
  std::size_t rows = 0;  // rows of the list
};

// The layout for a screen of cx x cy pels.
Layout ChooseLayout(LONG screen_cx, LONG screen_cy);

// The dialog's template: a hidden frame with a title bar and its controls. The title, the OK
// button's text and every line's text are set when the dialog starts.
std::vector<BYTE> BuildTemplate(const Layout& layout);

// The lower-left corner that centres the dialog in an area of cx x cy pels, on the cell grid.
// A dialog taller than the area keeps its title bar on the screen.
POINTL CentredOrigin(const Layout& layout, LONG area_cx, LONG area_cy);

}  // namespace os2::pmctls
