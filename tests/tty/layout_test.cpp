// layout_test.cpp - pel rectangles to cells: rounding, no overlaps, clicks that hit.
//
// The properties that matter are checked over many offsets against the cell grid: one row for
// 8 units, the same relative layout anywhere, and every drawn cell's centre inside its window.
#include "tty_fixture.h"
#include "tty_layout.h"

namespace tty_test {
namespace {

using os2::present::Rect;
using os2::tty::CellRect;
using os2::tty::Grid;
using os2::tty::GridOf;
using os2::tty::MapRect;

constexpr LONG kScreenCy = 25 * 16;

TEST(TtyLayoutTest, MapsEdgesByCellCentres) {
  // On the screen's own grid: an edge at p pels is at cell ceil((p - 4) / 8) across and
  // ceil((p - 8) / 16) down from the top.
  struct Case {
    const char* name;
    Rect rect;
    CellRect cells;
  } cases[] = {
      {"aligned cell", {0, kScreenCy - 16, 8, 16}, {0, 0, 1, 1}},
      {"8 units high, 8 pels down", {0, kScreenCy - 24, 8, 16}, {0, 0, 1, 1}},
      {"8 units high, 9 pels down", {0, kScreenCy - 25, 8, 16}, {1, 0, 1, 1}},
      {"narrower than a cell, covering a centre", {3, kScreenCy - 16, 2, 16}, {0, 0, 1, 1}},
      {"narrower than a cell, missing the centre", {5, kScreenCy - 16, 2, 16}, {0, 1, 1, 0}},
      {"whole screen", {0, 0, 640, kScreenCy}, {0, 0, 25, 80}},
      {"partly off the left and top", {-20, kScreenCy - 20, 40, 40}, {-1, -3, 2, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapRect(os2::tty::ScreenGrid(), c.rect, kScreenCy), c.cells);
  }
}

TEST(TtyLayoutTest, EightUnitControlsGetOneRowAnywhere) {
  // A control 16 pels high gets exactly one row, and controls stacked without a gap never
  // share a row, at every offset of the window against the cell grid.
  for (LONG shift = 0; shift < 16; ++shift) {
    SCOPED_TRACE(shift);
    Rect frame{100, 100 + shift, 300, 150};
    Grid g = GridOf(frame, kScreenCy);
    CellRect prev;
    for (LONG i = 0; i < 6; ++i) {
      Rect ctl{110, frame.y + 10 + 16 * i, 80, 16};
      CellRect c = MapRect(g, ctl, kScreenCy);
      EXPECT_EQ(c.rows, 1);
      if (i > 0) {
        EXPECT_EQ(c.row, prev.row - 1);
      }
      prev = c;
    }
  }
}

TEST(TtyLayoutTest, ControlsKeepTheirPlacesWhereverTheWindowIs) {
  Rect frame{0, 0, 378, 134};
  Rect ok{143 * 2, 47 * 2, 80, 28};
  CellRect first;
  for (LONG dx : {0, 3, 4, 5, 131}) {
    for (LONG dy : {0, 7, 8, 9, 133}) {
      SCOPED_TRACE(testing::Message() << dx << "," << dy);
      Rect f{frame.x + dx, frame.y + dy, frame.cx, frame.cy};
      Rect o{ok.x + dx, ok.y + dy, ok.cx, ok.cy};
      Grid g = GridOf(f, kScreenCy);
      CellRect fc = MapRect(g, f, kScreenCy);
      CellRect oc = MapRect(g, o, kScreenCy);
      CellRect rel{oc.row - fc.row, oc.col - fc.col, oc.rows, oc.cols};
      if (dx == 0 && dy == 0) first = rel;
      EXPECT_EQ(rel, first);
      EXPECT_EQ(fc.row, g.row);
      EXPECT_EQ(fc.col, g.col);
    }
  }
}

TEST(TtyLayoutTest, EveryDrawnCellsSamplePointIsInsideItsWindow) {
  // What a click on a cell reports lands in the window drawn there (hit testing in pels
  // agrees with drawing in cells), for windows at odd offsets.
  Rect windows[] = {{131, 133, 378, 134}, {3, 5, 17, 29}, {-9, 390, 50, 40}};
  for (const Rect& top : windows) {
    Grid g = GridOf(top, kScreenCy);
    Rect child{top.x + 13, top.y + 11, 45, 21};
    for (const Rect& r : {top, child}) {
      CellRect c = MapRect(g, r, kScreenCy);
      for (int row = c.row; row < c.bottom(); ++row)
        for (int col = c.col; col < c.right(); ++col) {
          os2::tty::Pel p = os2::tty::PelOfCell(g, row, col, kScreenCy);
          EXPECT_TRUE(r.Contains(p.x, p.y)) << row << "," << col;
        }
      // And the cells just outside sample points outside.
      for (int col : {c.col - 1, c.right()}) {
        os2::tty::Pel p = os2::tty::PelOfCell(g, c.row, col, kScreenCy);
        EXPECT_FALSE(r.Contains(p.x, p.y)) << c.row << "," << col;
      }
    }
  }
}

TEST(TtyLayoutTest, LabelRowIsNearestTheCentre) {
  Grid g;  // screen grid
  struct Case {
    const char* name;
    Rect rect;
    int row;
  } cases[] = {
      {"one row", {0, kScreenCy - 16, 8, 16}, 0},
      {"28 pels from 12 below the top", {0, kScreenCy - 40, 8, 28}, 1},
      {"two rows exactly: the upper", {0, kScreenCy - 32, 8, 32}, 0},
      {"centre in row 3", {0, kScreenCy - 74, 8, 28}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CellRect cells = MapRect(g, c.rect, kScreenCy);
    EXPECT_EQ(os2::tty::LabelRow(g, c.rect, kScreenCy, cells), c.row);
  }
}

TEST(TtyLayoutTest, KeepOnScreenMovesTheGridNotThePels) {
  Rect top{600, -40, 200, 100};  // past the right and the bottom of an 80 x 25 screen
  Grid g = GridOf(top, kScreenCy);
  CellRect cells = MapRect(g, top, kScreenCy);
  Grid kept = os2::tty::KeepOnScreen(g, cells, 25, 80);
  CellRect on = MapRect(kept, top, kScreenCy);
  EXPECT_EQ(on.right(), 80);
  EXPECT_EQ(on.bottom(), 25);
  EXPECT_EQ(on.rows, cells.rows);
  EXPECT_EQ(on.cols, cells.cols);
  // A click on the moved window still reports a pel inside the window.
  os2::tty::Pel p = os2::tty::PelOfCell(kept, on.row, on.col, kScreenCy);
  EXPECT_TRUE(top.Contains(p.x, p.y));

  Rect huge{-100, -100, 2000, 1000};  // larger than the screen: the top-left shows
  Grid hg = GridOf(huge, kScreenCy);
  CellRect hc =
      MapRect(os2::tty::KeepOnScreen(hg, MapRect(hg, huge, kScreenCy), 25, 80), huge, kScreenCy);
  EXPECT_EQ(hc.row, 0);
  EXPECT_EQ(hc.col, 0);
}

}  // namespace
}  // namespace tty_test
