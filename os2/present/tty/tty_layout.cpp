// tty_layout.cpp - pel rectangles to cells and back, by sampling cell centres.
//
// Integer arithmetic only; divisions round towards minus infinity explicitly, because
// windows may lie partly off the screen (negative coordinates).
#include "tty_layout.h"

#include <algorithm>

namespace os2::tty {
namespace {

LONG FloorDiv(LONG a, LONG b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
LONG CeilDiv(LONG a, LONG b) { return -FloorDiv(-a, b); }

// The first cell whose centre is at or beyond an edge p pels from a grid's origin.
int EdgeX(LONG p) { return static_cast<int>(CeilDiv(p - kCellCx / 2, kCellCx)); }
int EdgeY(LONG p) { return static_cast<int>(CeilDiv(p - kCellCy / 2, kCellCy)); }

}  // namespace

present::Size ScreenPels(int rows, int cols) {
  return {static_cast<LONG>(std::max(0, cols)) * kCellCx,
          static_cast<LONG>(std::max(0, rows)) * kCellCy};
}

Grid GridOf(const present::Rect& window, LONG screen_cy) {
  Grid g;
  g.left = window.x;
  g.top = screen_cy - (window.y + window.cy);
  g.col = EdgeX(g.left);
  g.row = EdgeY(g.top);
  return g;
}

CellRect MapRect(const Grid& grid, const present::Rect& rect, LONG screen_cy) {
  LONG left = rect.x - grid.left;
  LONG right = left + rect.cx;
  LONG top = screen_cy - (rect.y + rect.cy) - grid.top;
  LONG bottom = top + rect.cy;
  int c0 = grid.col + EdgeX(left), c1 = grid.col + EdgeX(right);
  int r0 = grid.row + EdgeY(top), r1 = grid.row + EdgeY(bottom);
  return {r0, c0, std::max(0, r1 - r0), std::max(0, c1 - c0)};
}

int LabelRow(const Grid& grid, const present::Rect& rect, LONG screen_cy, const CellRect& cells) {
  LONG top = screen_cy - (rect.y + rect.cy) - grid.top;
  LONG centre2 = 2 * top + rect.cy;  // twice the centre, to stay in integers
  // Row k's centre is at 16k + 8, so the nearest k is floor(centre / 16); a centre exactly
  // between two rows takes the upper one.
  int row = grid.row + static_cast<int>(CeilDiv(centre2, 2 * kCellCy) - 1);
  if (cells.rows <= 0) return row;
  return std::clamp(row, cells.row, cells.bottom() - 1);
}

Pel PelOfCell(const Grid& grid, int row, int col, LONG screen_cy) {
  LONG x = grid.left + static_cast<LONG>(col - grid.col) * kCellCx + kCellCx / 2;
  LONG down = grid.top + static_cast<LONG>(row - grid.row) * kCellCy + kCellCy / 2;
  return {x, screen_cy - 1 - down};
}

Grid KeepOnScreen(const Grid& grid, const CellRect& cells, int rows, int cols) {
  Grid g = grid;
  int col = std::max(0, std::min(cells.col, cols - cells.cols));
  int row = std::max(0, std::min(cells.row, rows - cells.rows));
  g.col += col - cells.col;
  g.row += row - cells.row;
  return g;
}

}  // namespace os2::tty
