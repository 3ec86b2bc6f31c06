// tty_canvas.cpp - clipped writes into the cell grid.
//
// All writes go through Store, which first breaks up any wide character a cell is half of,
// so the grid never holds a continuation cell without its left half (or the reverse).
#include "tty_canvas.h"

#include <algorithm>

#include "tty_text.h"

namespace os2::tty {

CellRect CellRect::Intersect(const CellRect& o) const {
  int r0 = std::max(row, o.row), c0 = std::max(col, o.col);
  int r1 = std::min(bottom(), o.bottom()), c1 = std::min(right(), o.right());
  if (r1 <= r0 || c1 <= c0) return {r0, c0, 0, 0};
  return {r0, c0, r1 - r0, c1 - c0};
}

void Canvas::Resize(int rows, int cols) {
  rows_ = std::max(0, rows);
  cols_ = std::max(0, cols);
  cells_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), Cell{});
  clip_ = bounds();
  cursor_.reset();
}

void Canvas::Clear(Attr attr) {
  Cell blank;
  blank.attr = attr;
  std::fill(cells_.begin(), cells_.end(), blank);
  clip_ = bounds();
  cursor_.reset();
}

void Canvas::Detach(int row, int col) {
  Cell& c = cells_[Index(row, col)];
  if (c.width == 1) return;
  if (c.width == 0 && col > 0) {
    Cell& left = cells_[Index(row, col - 1)];
    left = Cell{U' ', {0, 0}, 1, left.attr};
  } else if (c.width == 2 && col + 1 < cols_) {
    Cell& right = cells_[Index(row, col + 1)];
    right = Cell{U' ', {0, 0}, 1, right.attr};
  }
  c = Cell{U' ', {0, 0}, 1, c.attr};
}

void Canvas::Store(int row, int col, char32_t ch, int width, Attr attr) {
  Detach(row, col);
  if (width == 2) Detach(row, col + 1);
  cells_[Index(row, col)] = Cell{ch, {0, 0}, static_cast<std::int8_t>(width), attr};
  if (width == 2) cells_[Index(row, col + 1)] = Cell{U' ', {0, 0}, 0, attr};
}

int Canvas::Put(int row, int col, std::string_view utf8, Attr attr, int max_cols) {
  int limit =
      std::min<long long>(static_cast<long long>(col) + std::max(0, max_cols), clip_.right());
  bool row_ok = row >= clip_.row && row < clip_.bottom();
  int x = col;
  int last = -1;  // column of the last character stored, for combining marks
  for (std::size_t i = 0; i < utf8.size();) {
    Utf8Char u = DecodeAt(utf8, i);
    i += u.length;
    char32_t ch = u.ch;
    int w = CharWidth(ch);
    if (w == 0) {
      if (row_ok && last >= 0) {
        Cell& c = cells_[Index(row, last)];
        for (char32_t& m : c.marks)
          if (m == 0) {
            m = ch;
            break;
          }
      }
      continue;
    }
    if (w < 0) {
      ch = U'?';
      w = 1;
    }
    if (x + w > limit) {
      // A wide character cut by the edge: keep the cell it would have started in blank.
      if (row_ok && x < limit && x >= clip_.col) Store(row, x, U' ', 1, attr);
      if (x < limit) x = limit;
      break;
    }
    if (row_ok && x >= clip_.col) {
      Store(row, x, ch, w, attr);
      last = x;
    } else {
      // A wide character cut by the left edge: its visible half stays blank.
      if (row_ok && x + w > clip_.col) Store(row, clip_.col, U' ', 1, attr);
      last = -1;
    }
    x += w;
  }
  return x - col;
}

int Canvas::PutChar(int row, int col, char32_t ch, Attr attr) {
  return Put(row, col, EncodeUtf8(ch), attr);
}

void Canvas::Fill(const CellRect& rect, Attr attr, char32_t ch) {
  CellRect r = rect.Intersect(clip_);
  int w = CharWidth(ch);
  if (w != 1) ch = U'?';
  for (int y = r.row; y < r.bottom(); ++y)
    for (int x = r.col; x < r.right(); ++x) Store(y, x, ch, 1, attr);
}

void Canvas::Paint(const CellRect& rect, Attr attr) {
  CellRect r = rect.Intersect(clip_);
  for (int y = r.row; y < r.bottom(); ++y) {
    for (int x = r.col; x < r.right(); ++x) {
      Cell& c = cells_[Index(y, x)];
      // A wide character half inside the rect is blanked rather than shown in two colours.
      if ((c.width == 2 && x + 1 >= r.right()) || (c.width == 0 && x == r.col)) Detach(y, x);
      c.attr = attr;
    }
  }
}

void Canvas::SetCursor(int row, int col) {
  if (row >= 0 && row < rows_ && col >= 0 && col < cols_)
    cursor_ = Point{row, col};
  else
    cursor_.reset();
}

std::string Canvas::Text(int row, int col, int cols) const {
  std::string out;
  if (row < 0 || row >= rows_) return out;
  for (int x = std::max(0, col); x < std::min(cols_, col + cols); ++x) {
    const Cell& c = at(row, x);
    if (c.width == 0) continue;
    out += EncodeUtf8(c.ch);
    for (char32_t m : c.marks)
      if (m != 0) out += EncodeUtf8(m);
  }
  return out;
}

std::string Canvas::RowText(int row) const {
  std::string s = Text(row, 0, cols_);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace os2::tty
