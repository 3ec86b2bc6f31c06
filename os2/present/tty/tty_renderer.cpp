// tty_renderer.cpp - one drawing routine per kind of window.
//
// The tree is read window by window (each call copies under the window system's lock), so a
// window that disappears halfway through a pass is simply skipped. Labels are drawn on the
// row nearest their window's vertical centre; the rest of a control's cells keep the dialog's
// background, so a two-row button shows one "[ Cancel ]" line.
#include "tty_renderer.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "tty_text.h"

namespace os2::tty {
namespace {

using present::Kind;
using present::WindowInfo;

// Paints the visible windows into a canvas, back to front, so that later ones cover earlier ones.
// Renderer::Draw gives each top-level window a grid, shifted to fit the screen, and passes both to
// a Pass, whose Window method maps the rectangle to cells, draws by kind and recurses into the
// children with a narrower clip. The Pass also remembers whether a focused window was drawn and
// whether a cursor was placed; Finish uses this and so must run after the last window.
constexpr ULONG kStaticTypeMask = 0x000F;

// The first line of a text: windows here never wrap.
std::string_view FirstLine(std::string_view text) {
  return text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
}

// A label without its mnemonic marker ('~' before the character to underline).
struct Label {
  std::string text;
  std::size_t mark = std::string::npos;  // byte offset of the underlined character
};

// Only the first single '~' is a marker; later ones and one at the very end stay as text. "Save
// ~As" gives "Save As" with mark 5, an offset into the stripped text rather than the input.
Label StripMnemonic(std::string_view text) {
  Label l;
  l.text.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '~' && l.mark == std::string::npos && i + 1 < text.size() &&
        text[i + 1] != '~') {
      l.mark = l.text.size();
      continue;
    }
    if (text[i] == '~' && i + 1 < text.size() && text[i + 1] == '~') ++i;  // "~~" shows '~'
    l.text.push_back(text[i]);
  }
  return l;
}

// Draws up to three pieces, before, at and after the mark. Each Put returns the columns it took,
// which moves the next piece along and shrinks the room left for it.
int PutLabel(Canvas& canvas, int row, int col, const Label& label, Attr attr, int max_cols) {
  if (label.mark == std::string::npos || label.mark >= label.text.size())
    return canvas.Put(row, col, label.text, attr, max_cols);
  std::string_view all = label.text;
  // The length of the whole UTF-8 character, so that the underlined piece never splits a multibyte
  // one.
  std::size_t len = DecodeAt(all, label.mark).length;
  Attr marked = attr;
  marked.flags |= Attr::kUnderline;
  int x = canvas.Put(row, col, all.substr(0, label.mark), attr, max_cols);
  x += canvas.Put(row, col + x, all.substr(label.mark, len), marked, max_cols - x);
  x += canvas.Put(row, col + x, all.substr(label.mark + len), attr, max_cols - x);
  return x;
}

// A label cut to cols columns where it is wider, ending in a cut mark so the reader knows:
// "…" when the theme draws Unicode (its box is not the ASCII one), else "~".
void CutLabel(Label* label, int cols, bool unicode) {
  if (cols <= 0 || TextWidth(label->text) <= cols) return;
  int used = 0;
  std::size_t end = 0;
  while (end < label->text.size()) {
    Utf8Char c = DecodeAt(label->text, end);
    int w = CharWidth(c.ch);
    // One column is kept back for the cut mark: "Settings" in 5 columns keeps "Sett". A wide
    // character that would reach into that column is dropped whole, leaving the result a column
    // short.
    if (used + w > cols - 1) break;
    used += std::max(0, w);
    end += c.length;
  }
  label->text.resize(end);
  label->text += unicode ? "\xE2\x80\xA6" : "~";
  // If the underlined character was cut away, its offset would now fall on the cut mark or past
  // the end.
  if (label->mark >= end) label->mark = std::string::npos;
}

// A title bar alone counts as a border, because Frame writes the title into the border's top line.
bool HasBorder(const WindowInfo& w) {
  return (w.frame_flags & (FCF_TITLEBAR | FCF_DLGBORDER | FCF_BORDER | FCF_SIZEBORDER)) != 0 ||
         (w.style & (FS_DLGBORDER | FS_BORDER | FS_SIZEBORDER)) != 0;
}

// State for a single Draw call. It holds references to the tree, theme and canvas, and takes the
// screen height from the canvas once, so the canvas must keep its size meanwhile.
class Pass {
 public:
  Pass(const present::WindowTree& tree, const Theme& theme, Canvas& canvas)
      : tree_(tree), theme_(theme), canvas_(canvas), screen_cy_(canvas.rows() * kCellCy) {}

  // The grid has to be set before Window runs, since the window and its descendants are all mapped
  // on it.
  void TopLevel(const WindowInfo& info, Grid grid) {
    grid_ = grid;
    Window(info, canvas_.bounds());
  }

  // After all windows: a focus on a drawn window that placed no cursor hides it.
  void Finish() {
    // Without this, a cursor set on the canvas before the pass would still show while, say, a
    // button has the focus. When no drawn window has the focus, that cursor is left alone.
    if (focus_drawn_ && !cursor_placed_) canvas_.HideCursor();
  }

 private:
  // A window finishes its own drawing before its children start: they must lie on top of it, and
  // the recursion leaves the clip set to that of the last window drawn.
  void Window(const WindowInfo& info, const CellRect& clip) {
    CellRect cells = MapRect(grid_, info.rect, screen_cy_);
    canvas_.SetClip(clip);
    if (info.focused) focus_drawn_ = true;
    CellRect inside = cells;
    switch (info.kind) {
      case Kind::kFrame:
        inside = Frame(info, cells);
        break;
      case Kind::kStatic:
        Static(info, cells);
        break;
      case Kind::kPushButton:
        PushButton(info, cells);
        break;
      case Kind::kCheckBox:
      case Kind::kRadioButton:
        CheckBox(info, cells);
        break;
      case Kind::kEntryField:
        EntryField(info, cells);
        break;
      case Kind::kDesktop:
      case Kind::kOther:
        Other(info, cells);
        break;
    }
    // Children are held inside both the ancestors' clip and this window's inside, so they cannot
    // overwrite a frame's border or title row.
    CellRect inner = clip.Intersect(inside);
    if (inner.empty()) return;
    std::vector<HWND> children = tree_.Children(info.hwnd);
    // Reverse order makes the first child listed the last one drawn, hence on top. A hidden child
    // takes its descendants with it, as they are reached only through it.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      auto child = tree_.Describe(*it);
      if (child && child->visible) Window(*child, inner);
    }
  }

  // The theme's attribute with the window's own colours, when the theme has colours and
  // the result stays readable.
  Attr Coloured(Attr base, const WindowInfo& info) const {
    if (!theme_.colour) return base;
    Attr a = base;
    if (info.background) a.bg = static_cast<std::int16_t>(NearestBasicColour(*info.background));
    if (info.foreground) a.fg = static_cast<std::int16_t>(NearestBasicColour(*info.foreground));
    // Two different colours can have the same nearest basic colour, which would make the text
    // vanish; both theme colours then come back together.
    if (a.fg == a.bg) a = base;
    return a;
  }

  int Row(const WindowInfo& info, const CellRect& cells) const {
    return LabelRow(grid_, info.rect, screen_cy_, cells);
  }

  void Box(const CellRect& r, Attr attr) {
    // Below two rows or columns the opposite sides would fall on the same cells.
    if (r.rows < 2 || r.cols < 2) return;
    const BoxChars& b = theme_.box;
    for (int x = r.col + 1; x < r.right() - 1; ++x) {
      canvas_.PutChar(r.row, x, b.horizontal, attr);
      canvas_.PutChar(r.bottom() - 1, x, b.horizontal, attr);
    }
    for (int y = r.row + 1; y < r.bottom() - 1; ++y) {
      canvas_.PutChar(y, r.col, b.vertical, attr);
      canvas_.PutChar(y, r.right() - 1, b.vertical, attr);
    }
    canvas_.PutChar(r.row, r.col, b.top_left, attr);
    canvas_.PutChar(r.row, r.right() - 1, b.top_right, attr);
    canvas_.PutChar(r.bottom() - 1, r.col, b.bottom_left, attr);
    canvas_.PutChar(r.bottom() - 1, r.right() - 1, b.bottom_right, attr);
  }

  // Text centred in the line between x0 and x0 + width.
  void Centred(int row, int x0, int width, std::string_view text, Attr attr) {
    if (width <= 0) return;
    int w = TextWidth(text);
    // Text wider than the line starts at x0 and is cut on the right. With width 20 and text 7 wide
    // it starts 6 columns in and may use the remaining 14.
    int x = x0 + std::max(0, (width - w) / 2);
    canvas_.Put(row, x, text, attr, width - (x - x0));
  }

  // Returns the inside of the frame, where its children go.
  CellRect Frame(const WindowInfo& info, const CellRect& cells) {
    Attr attr = Coloured(theme_.dialog, info);
    canvas_.Fill(cells, attr);
    // A frame too small for a box goes without one; its title, if it has one, then gets a row of
    // its own.
    bool border = HasBorder(info) && cells.rows >= 2 && cells.cols >= 2;
    bool title = (info.frame_flags & FCF_TITLEBAR) != 0 && cells.rows >= 1;
    CellRect inside = cells;
    if (border) {
      Box(cells, attr);
      inside = cells.Inset(1);
    }
    // Drawn after the box, because with a border the title replaces part of the top line between
    // the corners. Without one it fills the first row, and the children start a row lower.
    if (title) {
      Attr t = info.active ? theme_.title_active : theme_.title;
      int x0 = cells.col + (border ? 1 : 0);
      int width = cells.cols - (border ? 2 : 0);
      if (!border) {
        canvas_.Fill({cells.row, cells.col, 1, cells.cols}, t);
        inside = {cells.row + 1, cells.col, cells.rows - 1, cells.cols};
      }
      std::string text = " " + std::string(FirstLine(info.text)) + " ";
      // A size of 2 is just the two padding blanks, so an empty title leaves the line unbroken.
      if (text.size() > 2) Centred(cells.row, x0, width, text, t);
    }
    return inside;
  }

  void Static(const WindowInfo& info, const CellRect& cells) {
    Attr attr = Coloured(theme_.dialog, info);
    // The low bits select the type; the DT_ flags tested further down come from the same style
    // word.
    ULONG type = info.style & kStaticTypeMask;
    switch (type) {
      case SS_GROUPBOX: {
        canvas_.Fill(cells, attr);
        Box(cells, attr);
        Label l = StripMnemonic(FirstLine(info.text));
        // The two corners and two padding blanks need 4 columns, so a fifth is required for any
        // text.
        if (!l.text.empty() && cells.cols > 4) {
          l.text = " " + l.text + " ";
          // The blank put in front moved the text by one byte, and the mark has to follow.
          if (l.mark != std::string::npos) ++l.mark;
          PutLabel(canvas_, cells.row, cells.col + 1, l, attr, cells.cols - 2);
        }
        return;
      }
      case SS_FGNDFRAME:
      case SS_HALFTONEFRAME:
      case SS_BKGNDFRAME:
        // No fill here: whatever lies inside the frame stays visible.
        Box(cells, attr);
        return;
      case SS_FGNDRECT:
      case SS_HALFTONERECT: {
        Attr solid = attr;
        // The filled cells are blanks, so reverse video is what makes them show as a solid block.
        solid.flags |= Attr::kReverse;
        canvas_.Fill(cells, solid);
        return;
      }
      case SS_BKGNDRECT:
        canvas_.Fill(cells, attr);
        return;
      case SS_ICON:
      case SS_BITMAP:
      case SS_SYSICON:
        return;
      default:
        break;
    }
    canvas_.Fill(cells, attr);
    if (cells.empty()) return;
    Label l = (info.style & DT_MNEMONIC) != 0 ? StripMnemonic(FirstLine(info.text))
                                              : Label{std::string(FirstLine(info.text))};
    int row = cells.row;
    if ((info.style & DT_VCENTER) != 0)
      row = Row(info, cells);
    else if ((info.style & DT_BOTTOM) != 0)
      row = cells.bottom() - 1;
    // Cut before measuring, so that centring and right alignment use the width really drawn.
    CutLabel(&l, cells.cols, theme_.box.horizontal != U'-');
    int w = TextWidth(l.text);
    int x = cells.col;
    if ((info.style & DT_CENTER) != 0)
      x += std::max(0, (cells.cols - w) / 2);
    else if ((info.style & DT_RIGHT) != 0)
      x += std::max(0, cells.cols - w);
    PutLabel(canvas_, row, x, l, info.enabled ? attr : theme_.disabled, cells.right() - x);
  }

  // Disabled wins over focus or highlight, and those win over the bold of a default button. The
  // fill uses the dialog's attribute, so only the label line looks like a button.
  void PushButton(const WindowInfo& info, const CellRect& cells) {
    canvas_.Fill(cells, Coloured(theme_.dialog, info));
    if (cells.empty()) return;
    Attr attr = theme_.button;
    if (!info.enabled)
      attr = theme_.disabled;
    else if (info.focused || info.highlighted)
      attr = theme_.focus;
    else if ((info.style & BS_DEFAULT) != 0)
      attr.flags |= Attr::kBold;
    Label l = StripMnemonic(FirstLine(info.text));
    int w = TextWidth(l.text);
    int row = Row(info, cells);
    std::string open = "[ ", close = " ]";
    // Tight buttons lose the inner blanks: "OK" needs 6 columns as "[ OK ]", so in 5 it becomes
    // "[OK]", 4 wide.
    if (cells.cols < w + 4) open = "[", close = "]";
    int total = std::min(cells.cols, w + static_cast<int>(open.size() + close.size()));
    int x = cells.col + (cells.cols - total) / 2;
    int right = x + total;
    x += canvas_.Put(row, x, open, attr, right - x);
    // Room for the closing bracket is set aside first, so a long label is clipped and not the
    // bracket. A 10-column label in 8 columns gets 6.
    int inner = std::max(0, right - x - static_cast<int>(close.size()));
    x += PutLabel(canvas_, row, x, l, attr, inner);
    canvas_.Put(row, x, close, attr, right - x);
  }

  void CheckBox(const WindowInfo& info, const CellRect& cells) {
    Attr attr = info.enabled ? Coloured(theme_.dialog, info) : theme_.disabled;
    canvas_.Fill(cells, Coloured(theme_.dialog, info));
    if (cells.empty()) return;
    // Any non-zero check fills a radio button, while a check box tells 1 from 2 and shows other
    // values as empty.
    const char* mark;
    if (info.kind == Kind::kRadioButton)
      mark = info.check != 0 ? "(*)" : "( )";
    else
      mark = info.check == 1 ? "[x]" : info.check == 2 ? "[-]" : "[ ]";
    int row = Row(info, cells);
    int x = cells.col;
    x += canvas_.Put(row, x, mark, attr, cells.right() - x);
    x += canvas_.Put(row, x, " ", attr, cells.right() - x);
    Label l = StripMnemonic(FirstLine(info.text));
    // The focus colours only the label; the mark keeps its attribute.
    PutLabel(canvas_, row, x, l, info.focused && info.enabled ? theme_.focus : attr,
             cells.right() - x);
  }

  // Picks the first character to show, scrolling forward to reach the cursor and then back to use
  // spare room, and draws from there until the row is full. Selection and cursor appear only with
  // the focus.
  void EntryField(const WindowInfo& info, const CellRect& cells) {
    canvas_.Fill(cells, Coloured(theme_.dialog, info));
    if (cells.empty()) return;
    int row = Row(info, cells);
    CellRect field{row, cells.col, 1, cells.cols};
    Attr attr = Coloured(theme_.entry, info);
    if (!info.enabled) attr.flags |= Attr::kDim;
    canvas_.Fill(field, attr);

    // Positions are byte offsets into the UTF-8 text; each is moved back to the start of the
    // character it falls in.
    std::string_view text = info.text;
    // Out-of-range positions are clamped, and the end of the text is a valid result. In a text
    // starting with the bytes C3 A9, position 1 gives 0.
    auto start_of = [&](LONG pos) {
      auto p = static_cast<std::size_t>(std::clamp<LONG>(pos, 0, static_cast<LONG>(text.size())));
      while (p > 0 && p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
      return p;
    };
    bool hidden = (info.style & ES_UNREADABLE) != 0;
    // Has to agree with what is drawn below, or the cursor column would drift: one '*' per hidden
    // character, one '?' for an unprintable one.
    auto width_of = [&](const Utf8Char& c) {
      int w = CharWidth(c.ch);
      return hidden || w < 0 ? 1 : w;
    };
    std::size_t first = start_of(info.first_char);
    std::size_t cursor = start_of(info.cursor);
    if (info.focused) {
      // Scroll so the cursor's cell is inside the field: it may be narrower in cells than
      // the window system counted, and wide characters take two cells.
      if (cursor < first) first = cursor;
      for (;;) {
        int used = 0;
        for (std::size_t i = first; i < cursor;) {
          Utf8Char c = DecodeAt(text, i);
          used += width_of(c);
          i += c.length;
        }
        // Strictly less, because the cursor needs a cell of its own: with 10 columns and 10 narrow
        // characters before it, the start moves on by one.
        if (used < field.cols || first >= cursor) break;
        first += DecodeAt(text, first).length;
      }
    }
    // Scroll back while the rest of the text (and the cursor after it) still fits: the window
    // system counts bytes, so it may have scrolled further than the cells require.
    auto width_from = [&](std::size_t from) {
      int used = 0;
      for (std::size_t i = from; i < text.size();) {
        Utf8Char c = DecodeAt(text, i);
        used += width_of(c);
        i += c.length;
      }
      return used;
    };
    while (first > 0) {
      std::size_t prev = start_of(static_cast<LONG>(first) - 1);
      // A focused cursor at the end of the text needs one more column. In a field of 10, a text of
      // 8 narrow characters needs 9 and scrolls back to its start.
      int need = width_from(prev) + (info.focused && cursor >= text.size() ? 1 : 0);
      if (need > field.cols) break;
      first = prev;
    }
    auto sel_from = start_of(info.sel_start), sel_to = start_of(info.sel_end);
    int x = field.col;
    int cursor_col = -1;
    std::size_t i = first;
    for (; i < text.size();) {
      Utf8Char c = DecodeAt(text, i);
      if (i == cursor) cursor_col = x;
      int w = width_of(c);
      // A wide character with only one column left is not drawn, and drawing ends there.
      if (x + w > field.right()) break;
      bool selected = info.focused && i >= sel_from && i < sel_to;
      std::string_view shown = hidden ? std::string_view("*") : text.substr(i, c.length);
      canvas_.Put(row, x, shown, selected ? theme_.selection : attr, w);
      x += w;
      i += c.length;
    }
    // The loop never visits the end of the text, so a cursor after the last character gets its
    // column here.
    if (i == cursor && cursor_col < 0) cursor_col = x;
    // A cursor cell cut off by the clip is not placed; cursor_placed_ then stays false and Finish
    // hides the cursor.
    if (info.focused && cursor_col >= 0 && cursor_col < field.right() &&
        canvas_.clip().Contains(row, cursor_col)) {
      canvas_.SetCursor(row, cursor_col);
      cursor_placed_ = true;
    }
  }

  void Other(const WindowInfo& info, const CellRect& cells) {
    // A list row shows the focus as a bar across it, as it shows a highlight.
    Attr attr = info.highlighted ? theme_.highlight
                : info.focused   ? theme_.focus
                                 : Coloured(theme_.dialog, info);
    canvas_.Fill(cells, attr);
    if (cells.empty() || info.text.empty()) return;
    // Set after the fill, so a disabled row keeps its highlight or focus bar and only its text
    // changes.
    if (!info.enabled) attr = theme_.disabled;
    canvas_.Put(cells.row, cells.col, FirstLine(info.text), attr, cells.cols);
  }

  const present::WindowTree& tree_;
  const Theme& theme_;
  Canvas& canvas_;
  LONG screen_cy_;
  Grid grid_;
  bool focus_drawn_ = false;
  bool cursor_placed_ = false;
};

}  // namespace

// Recognises the host's frame by shape when its handle is unknown: no title bar, and covering the
// whole screen. On 80 x 25 cells that is at least 640 x 400 pels from the origin; a full-screen
// frame with a title bar does not match.
bool Renderer::LooksLikeHostFrame(const WindowInfo& info, present::Size screen) {
  const present::Rect& r = info.rect;
  return info.kind == Kind::kFrame && (info.frame_flags & FCF_TITLEBAR) == 0 && r.x <= 0 &&
         r.y <= 0 && r.x + r.cx >= screen.cx && r.y + r.cy >= screen.cy;
}

// The result lists the windows in drawing order, topmost last, each with the cells and the shifted
// grid it was drawn on.
std::vector<DrawnWindow> Renderer::Draw(const present::WindowTree& tree, HWND host,
                                        Canvas& canvas) const {
  std::vector<DrawnWindow> drawn;
  present::Size screen = ScreenPels(canvas.rows(), canvas.cols());
  Pass pass(tree, theme_, canvas);
  std::vector<HWND> tops = tree.TopLevel();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    auto info = tree.Describe(*it);
    if (!info || !info->visible) continue;
    if (*it == host || (host == NULLHANDLE && LooksLikeHostFrame(*info, screen))) continue;
    Grid grid = GridOf(info->rect, screen.cy);
    // Mapped twice: KeepOnScreen needs the cells to find the shift, and the cells must then be
    // taken again from the shifted grid.
    CellRect cells = MapRect(grid, info->rect, screen.cy);
    grid = KeepOnScreen(grid, cells, canvas.rows(), canvas.cols());
    cells = MapRect(grid, info->rect, screen.cy);
    pass.TopLevel(*info, grid);
    drawn.push_back({*it, cells, grid});
  }
  pass.Finish();
  // The pass leaves the clip of the last window drawn, which would limit later drawing by the
  // caller.
  canvas.ResetClip();
  return drawn;
}

}  // namespace os2::tty
