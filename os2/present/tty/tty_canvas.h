// tty_canvas.h - the cell grid that the tty backend draws into and the terminal is fed from.
//
// A canvas is rows x columns of cells; each cell holds one character (with up to two
// combining marks), its width and its attributes. A wide character takes two cells: the
// left one holds it, the right one is a continuation (width 0). Every write is clipped to
// the clip rectangle and never leaves half of a wide character behind. The host paints the
// remote screen into it; the renderer paints windows over that; tests read it back as text.
// Drawing here never touches a terminal.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os2::tty {

// Colours are palette indexes (0..255, 0-7 the basic colours, 8-15 their bright forms) or
// -1 for the terminal's default. Flags are combined with |.
struct Attr {
  static constexpr std::uint8_t kBold = 0x01;
  static constexpr std::uint8_t kUnderline = 0x02;
  static constexpr std::uint8_t kReverse = 0x04;
  static constexpr std::uint8_t kDim = 0x08;
  static constexpr std::uint8_t kItalic = 0x10;
  static constexpr std::uint8_t kBlink = 0x20;

  std::int16_t fg = -1;
  std::int16_t bg = -1;
  std::uint8_t flags = 0;
  bool operator==(const Attr&) const = default;
};

struct Cell {
  char32_t ch = U' ';
  char32_t marks[2] = {0, 0};  // combining marks shown on ch
  std::int8_t width = 1;       // 1, 2 (wide), 0 (right half of the wide character to the left)
  Attr attr;
  bool operator==(const Cell&) const = default;
};

// Cells from (row, col), rows x cols of them.
struct CellRect {
  int row = 0;
  int col = 0;
  int rows = 0;
  int cols = 0;
  int bottom() const { return row + rows; }  // one past the last row
  int right() const { return col + cols; }   // one past the last column
  bool empty() const { return rows <= 0 || cols <= 0; }
  bool Contains(int r, int c) const { return r >= row && r < bottom() && c >= col && c < right(); }
  CellRect Intersect(const CellRect& o) const;
  CellRect Inset(int n) const { return {row + n, col + n, rows - 2 * n, cols - 2 * n}; }
  bool operator==(const CellRect&) const = default;
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(int rows, int cols) { Resize(rows, cols); }

  // New size; every cell blank, clip reset, cursor hidden.
  void Resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  CellRect bounds() const { return {0, 0, rows_, cols_}; }

  // Blanks every cell with attr (the clip does not apply), resets the clip, hides the cursor.
  void Clear(Attr attr = {});

  // Drawing is limited to clip (within the canvas) until the next SetClip or ResetClip.
  void SetClip(const CellRect& clip) { clip_ = clip.Intersect(bounds()); }
  void ResetClip() { clip_ = bounds(); }
  const CellRect& clip() const { return clip_; }

  // Writes text (UTF-8) from (row, col) on one line, at most max_cols columns, clipped.
  // Characters that cannot be shown appear as '?'; a wide character that does not fit whole
  // leaves a blank instead. Returns the columns the text took, drawn or clipped.
  int Put(int row, int col, std::string_view utf8, Attr attr, int max_cols = INT_MAX);
  // One character (width from the locale; combining marks join the cell to the left).
  int PutChar(int row, int col, char32_t ch, Attr attr);
  // Sets every cell of rect (clipped) to ch with attr.
  void Fill(const CellRect& rect, Attr attr, char32_t ch = U' ');
  // Changes the attributes of the cells in rect, keeping their characters.
  void Paint(const CellRect& rect, Attr attr);

  // Where the terminal's cursor goes; nothing hides it.
  void SetCursor(int row, int col);
  void HideCursor() { cursor_.reset(); }
  struct Point {
    int row = 0;
    int col = 0;
    bool operator==(const Point&) const = default;
  };
  const std::optional<Point>& cursor() const { return cursor_; }

  const Cell& at(int row, int col) const { return cells_[Index(row, col)]; }
  // The characters of cols columns from (row, col) as UTF-8 (continuation cells skipped).
  std::string Text(int row, int col, int cols) const;
  // A whole row, trailing blanks removed.
  std::string RowText(int row) const;

  bool operator==(const Canvas& o) const {
    return rows_ == o.rows_ && cols_ == o.cols_ && cells_ == o.cells_ && cursor_ == o.cursor_;
  }

 private:
  std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col);
  }
  // Makes (row, col) safe to overwrite: a wide character it is half of becomes a blank.
  void Detach(int row, int col);
  void Store(int row, int col, char32_t ch, int width, Attr attr);

  int rows_ = 0;
  int cols_ = 0;
  std::vector<Cell> cells_;
  CellRect clip_;
  std::optional<Point> cursor_;
};

}  // namespace os2::tty
