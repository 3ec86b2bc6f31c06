// tty_layout.h - windows measured in pels on a grid of 8 x 16-pel character cells.
//
// A cell belongs to a window when the cell's centre lies inside the window's rectangle: so
// neighbours never share a cell, 16 pels (8 dialog units) are one row, and a click at a cell's
// centre hits the window drawn there. Each top-level window has its own grid starting at its
// top-left corner, so a dialog looks the same wherever it is placed. An edge p pels from a
// grid's origin is at cell ceil((p - 4) / 8) across and ceil((p - 8) / 16) down.
#pragma once

#include "present.h"
#include "tty_canvas.h"

namespace os2::tty {

using present::kCellCx;
using present::kCellCy;

// The screen size in pels for a terminal of rows x cols cells.
present::Size ScreenPels(int rows, int cols);

// A top-level window's grid: its pel corner and the cell that corner maps to.
struct Grid {
  LONG left = 0;  // pel x of the window's left edge
  LONG top = 0;   // pels from the screen's top edge down to the window's top edge
  int col = 0;    // the cell column and row of that corner
  int row = 0;
};

// The screen's own grid (cells in their plain places).
inline Grid ScreenGrid() { return {}; }
// The grid of a top-level window on a screen screen_cy pels high.
Grid GridOf(const present::Rect& window, LONG screen_cy);

// The cells of a rectangle (screen pels) on a grid.
CellRect MapRect(const Grid& grid, const present::Rect& rect, LONG screen_cy);

// The row on which a one-line label of a window drawn in cells goes: the row whose centre is
// nearest to the window's vertical centre.
int LabelRow(const Grid& grid, const present::Rect& rect, LONG screen_cy, const CellRect& cells);

// The sample point (screen pels) of a cell on a grid.
struct Pel {
  LONG x = 0;
  LONG y = 0;
};
Pel PelOfCell(const Grid& grid, int row, int col, LONG screen_cy);

// Moves a top-level window's grid so that its cells fit on a screen of rows x cols cells;
// when they cannot, the top-left corner (title bar) stays visible.
Grid KeepOnScreen(const Grid& grid, const CellRect& cells, int rows, int cols);

}  // namespace os2::tty
