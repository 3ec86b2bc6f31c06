// renderer_test.cpp - drawing window trees into the cell grid, each kind of window.
//
// The trees are plain records (FakeTree), so each case states exactly what the window system
// would report and reads back the cells a person would see.
#include "tty_renderer.h"

#include "tty_fixture.h"

namespace tty_test {
namespace {

using os2::present::Kind;
using os2::present::WindowInfo;
using os2::tty::Attr;
using os2::tty::Canvas;
using os2::tty::Renderer;
using os2::tty::Theme;

constexpr int kRows = 25;
constexpr int kCols = 80;

// A window covering exactly these screen cells.
WindowInfo At(Kind kind, std::string text, int row, int col, int rows, int cols,
              HWND parent = NULLHANDLE) {
  // Rows count down from the top, but a rectangle's y is its bottom edge, counted up from the
  // bottom of the screen. Row 2 with 5 rows gives y = (25 - 2 - 5) * 16 = 288, and its top edge,
  // 288 + 80 = 368, lies two rows below the top of the 400 pels. Children are placed in screen
  // cells too, not relative to the parent.
  return Win(kind, std::move(text), col * 8, (kRows - row - rows) * 16, cols * 8, rows * 16,
             parent);
}

class TtyRendererTest : public TtyTest {
 protected:
  // The painter runs first, so the windows land on top of what it drew. Each call uses a new
  // canvas and replaces drawn_, so a test can change the tree or the theme and draw again.
  Canvas Draw(HWND host = NULLHANDLE) {
    Canvas canvas(kRows, kCols);
    if (paint_) paint_(canvas);
    drawn_ = renderer_.Draw(tree_, host, canvas);
    return canvas;
  }
  HWND Dialog(std::string title, int row, int col, int rows, int cols, bool active = true) {
    WindowInfo f = At(Kind::kFrame, std::move(title), row, col, rows, cols);
    // The title bar matters: a frame without one that fills the screen is taken for the host's and
    // not drawn.
    f.frame_flags = FCF_TITLEBAR;
    f.style = FS_DLGBORDER;
    f.active = active;
    return tree_.Add(f).hwnd;
  }

  FakeTree tree_;
  // Must stay above renderer_, whose initialiser reads it: members are initialised in the order of
  // their declaration.
  Theme theme_ = Theme::Colour(true);
  Renderer renderer_{theme_};
  std::function<void(Canvas&)> paint_;
  std::vector<os2::tty::DrawnWindow> drawn_;
};

TEST_F(TtyRendererTest, FrameHasBorderAndCentredTitleHighlightedWhenActive) {
  Dialog("Options", 2, 10, 5, 20, /*active=*/true);
  Dialog("Behind", 12, 10, 4, 12, /*active=*/false);
  Canvas c = Draw();
  // The title with a blank on each side takes 9 of the 18 columns between the corners. The 9 left
  // over split into 4 and 5, the odd one going to the right.
  EXPECT_EQ(c.Text(2, 10, 20), "┌──── Options ─────┐");
  EXPECT_EQ(c.Text(3, 10, 20), "│                  │");
  EXPECT_EQ(c.Text(6, 10, 20), "└──────────────────┘");
  EXPECT_EQ(c.at(2, 17).attr, theme_.title_active);
  EXPECT_EQ(c.at(2, 11).attr, theme_.dialog);
  EXPECT_EQ(c.Text(12, 10, 12), "┌─ Behind ─┐");
  EXPECT_EQ(c.at(12, 13).attr, theme_.title);
  EXPECT_EQ(c.RowText(0), "");

  renderer_.set_theme(Theme::Mono(false));
  Canvas ascii = Draw();
  EXPECT_EQ(ascii.Text(2, 10, 20), "+---- Options -----+");
  EXPECT_EQ(ascii.Text(4, 10, 20), "|                  |");
  EXPECT_EQ(ascii.at(2, 17).attr.flags, Attr::kReverse);
}

TEST_F(TtyRendererTest, LongTitleIsClippedInsideTheCorners) {
  Dialog("A title far too long for it", 0, 0, 3, 12);
  Canvas c = Draw();
  // Ten columns lie between the corners. The leading blank stays and the text is cut after 9
  // characters, which leaves no room for a closing blank.
  EXPECT_EQ(c.Text(0, 0, 12), "┌ A title f┐");
}

TEST_F(TtyRendererTest, HostFrameIsLeftToThePainterAndDialogsGoOverIt) {
  WindowInfo host = At(Kind::kFrame, "", 0, 0, kRows, kCols);
  HWND host_hwnd = tree_.Add(host).hwnd;
  // The client fills the same cells as its frame, so if the host's children were drawn, this text
  // would show up in row 0.
  tree_.Add(At(Kind::kOther, "client text", 0, 0, kRows, kCols, host_hwnd));
  HWND dlg = Dialog("Dlg", 10, 30, 3, 10);
  paint_ = [](Canvas& c) {
    for (int r = 0; r < c.rows(); ++r)
      c.Put(r, 0, std::string(static_cast<std::size_t>(c.cols()), 'r'), {});
    c.SetCursor(5, 5);
  };
  Canvas c = Draw();
  EXPECT_EQ(c.Text(10, 28, 14), "rr┌─ Dlg ──┐rr");
  EXPECT_EQ(c.Text(11, 28, 14), "rr│        │rr");
  EXPECT_EQ(c.RowText(0), std::string(kCols, 'r')) << "host frame and its client not drawn";
  ASSERT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(drawn_[0].hwnd, dlg);
  ASSERT_TRUE(c.cursor().has_value()) << "the focus is not in a drawn window";
  EXPECT_EQ(c.cursor()->row, 5);

  // Named explicitly, a frame of any shape is the host's.
  tree_.at(host_hwnd).frame_flags = FCF_TITLEBAR;
  // With a title bar the same frame counts as an ordinary window and covers the painter's row,
  // until its handle is passed as the host.
  EXPECT_NE(Draw().RowText(0), std::string(kCols, 'r'));
  EXPECT_EQ(Draw(host_hwnd).RowText(0), std::string(kCols, 'r'));
}

TEST_F(TtyRendererTest, TopmostWindowWinsWhereWindowsOverlap) {
  Dialog("Low", 5, 5, 6, 20, false);
  HWND high = Dialog("High", 7, 15, 6, 20, true);
  // TopLevel lists the topmost window first, so index 1 is Low. Its label runs over columns 6 to
  // 23 and passes under High, whose left border stands in column 15.
  tree_.Add(At(Kind::kStatic, "low label that is long", 8, 6, 1, 18, tree_.TopLevel()[1]));
  tree_.Add(At(Kind::kStatic, "top", 9, 16, 1, 5, high));
  Canvas c = Draw();
  EXPECT_EQ(c.Text(8, 6, 9), "low label");
  EXPECT_EQ(c.at(8, 15).ch, U'│') << "the top window's border covers the label";
  EXPECT_EQ(c.Text(9, 16, 3), "top");
}

TEST_F(TtyRendererTest, ChildrenAreClippedToTheFramesInside) {
  HWND dlg = Dialog("D", 0, 0, 4, 10);
  // Starts in column 1 and is 16 wide, but the dialog's inside is columns 1 to 8: eight characters
  // stay, the border in column 9 is kept and column 10 remains blank.
  tree_.Add(At(Kind::kStatic, "0123456789ABCDEF", 1, 1, 1, 16, dlg));
  tree_.Add(At(Kind::kStatic, "below", 3, 1, 2, 8, dlg));
  Canvas c = Draw();
  EXPECT_EQ(c.Text(1, 0, 11), "│01234567│ ");
  EXPECT_EQ(c.Text(3, 0, 10), "└────────┘");
}

TEST_F(TtyRendererTest, StaticTextIsOneLineAlignedAndClippedByWidth) {
  HWND dlg = Dialog("D", 0, 0, 12, 40);
  struct Case {
    const char* name;
    std::string text;
    ULONG style;
    int rows, cols;
    int row_offset;  // where the text shows, from the control's top row
    std::string shown;
  } cases[] = {
      {"left", "Filename:", SS_TEXT | DT_LEFT, 1, 12, 0, "Filename:   "},
      {"centre", "ms", SS_TEXT | DT_CENTER, 1, 6, 0, "  ms  "},
      {"right", "Sent:", SS_TEXT | DT_RIGHT, 1, 8, 0, "   Sent:"},
      {"never wrapped", "first line\nsecond", SS_TEXT | DT_WORDBREAK, 2, 12, 0, "first line  "},
      {"vertically centred", "mid", SS_TEXT | DT_VCENTER, 3, 5, 1, "mid  "},
      {"cut by display width, with a cut mark", "日本語のファイル", SS_TEXT, 1, 7, 0, "日本語…"},
      {"mnemonic", "~File", SS_TEXT | DT_MNEMONIC, 1, 6, 0, "File  "},
  };
  // The controls are stacked from row 1 by their own heights, which add up to 10 and just fill the
  // inside of the 12-row dialog. Another case needs a taller dialog, or it lands on the border and
  // is clipped.
  int row = 1;
  std::vector<std::pair<int, const Case*>> placed;
  for (const auto& c : cases) {
    WindowInfo s = At(Kind::kStatic, c.text, row, 2, c.rows, c.cols, dlg);
    s.style = c.style;
    tree_.Add(s);
    placed.push_back({row, &c});
    row += c.rows;
  }
  Canvas canvas = Draw();
  for (const auto& [r, c] : placed) {
    SCOPED_TRACE(c->name);
    // In the cut case three wide characters take 6 of the 7 columns and the mark takes the last. A
    // wide character fills two cells but appears once in Text.
    EXPECT_EQ(canvas.Text(r + c->row_offset, 2, c->cols), c->shown);
    EXPECT_EQ(canvas.at(r + c->row_offset, 2 + c->cols).ch, U' ');
  }
  EXPECT_EQ(canvas.Text(5, 2, 6), "      ") << "no second line";
  int mnemonic_row = placed.back().first;
  EXPECT_TRUE(canvas.at(mnemonic_row, 2).attr.flags & Attr::kUnderline);
  EXPECT_FALSE(canvas.at(mnemonic_row, 3).attr.flags & Attr::kUnderline);
}

TEST_F(TtyRendererTest, PresentationColoursApplyWhileReadable) {
  HWND dlg = Dialog("D", 0, 0, 5, 20);
  WindowInfo red = At(Kind::kStatic, "red", 1, 1, 1, 5, dlg);
  red.style = SS_TEXT;
  red.foreground = 0xFF0000;
  tree_.Add(red);
  WindowInfo grey = At(Kind::kStatic, "grey", 2, 1, 1, 5, dlg);
  grey.style = SS_TEXT;
  grey.foreground = 0xCCCCCC;  // as the dialog's own background: ignored
  tree_.Add(grey);
  Canvas c = Draw();
  // 0xFF0000 becomes palette colour 1, red. The grey text would vanish against its background, so
  // that cell keeps the dialog's whole attribute.
  EXPECT_EQ(c.at(1, 1).attr.fg, 1);
  EXPECT_EQ(c.at(2, 1).attr, theme_.dialog);
  renderer_.set_theme(Theme::Mono(true));
  EXPECT_EQ(Draw().at(1, 1).attr, Attr{});
}

TEST_F(TtyRendererTest, PushButtonsShowBracketedLabels) {
  HWND dlg = Dialog("D", 0, 0, 10, 40);
  struct Case {
    const char* name;
    std::string text;
    int cols;
    bool focused;
    ULONG style;
    std::string shown;
  } cases[] = {
      {"centred", "OK", 10, false, BS_PUSHBUTTON, "  [ OK ]  "},
      {"exact", "Cancel", 10, true, BS_PUSHBUTTON, "[ Cancel ]"},
      {"tight", "Cancel", 8, false, BS_PUSHBUTTON, "[Cancel]"},
      {"too narrow", "Cancel", 5, false, BS_PUSHBUTTON, "[Can]"},
      {"mnemonic", "~Help", 8, false, BS_PUSHBUTTON, "[ Help ]"},
      {"default", "Yes", 7, false, BS_PUSHBUTTON | BS_DEFAULT, "[ Yes ]"},
  };
  int row = 1;
  std::vector<std::pair<int, const Case*>> placed;
  for (const auto& c : cases) {
    WindowInfo b = At(Kind::kPushButton, c.text, row, 2, 1, c.cols, dlg);
    b.focused = c.focused;
    b.style = c.style;
    tree_.Add(b);
    placed.push_back({row, &c});
    ++row;
  }
  Canvas canvas = Draw();
  for (const auto& [r, c] : placed) {
    SCOPED_TRACE(c->name);
    // When room is short the blanks inside the brackets go first, then the label is cut; the
    // brackets stay. "Cancel" needs 10 columns with the blanks and 8 without, and in 5 only three
    // letters fit.
    EXPECT_EQ(canvas.Text(r, 2, c->cols), c->shown);
  }
  EXPECT_EQ(canvas.at(2, 2).attr, theme_.focus);
  EXPECT_EQ(canvas.at(1, 4).attr, theme_.button);
  EXPECT_TRUE(canvas.at(6, 2).attr.flags & Attr::kBold);
  EXPECT_FALSE(canvas.cursor().has_value()) << "a focused button hides the cursor";
}

TEST_F(TtyRendererTest, TwoRowButtonShowsItsLabelOnTheCentreRow) {
  HWND dlg = Dialog("D", 0, 0, 10, 40);
  // 28 pels high, its top 30 pels below the screen's top: rows 2 and 3, centre in row 2.
  tree_.Add(Win(Kind::kPushButton, "Cancel", 16, kRows * 16 - 30 - 28, 80, 28, dlg));
  Canvas c = Draw();
  // Counted from the top, the button spans pels 30 to 58 and so holds the centres of rows 2 and 3,
  // at 40 and 56. Its own middle, 44, is nearer to 40, which puts the label in row 2.
  EXPECT_EQ(c.Text(2, 2, 10), "[ Cancel ]");
  EXPECT_EQ(c.Text(3, 2, 10), std::string(10, ' '));
}

TEST_F(TtyRendererTest, CheckBoxesAndRadioButtonsShowTheirState) {
  HWND dlg = Dialog("D", 0, 0, 8, 30);
  struct Case {
    Kind kind;
    int check;
    const char* shown;
  } cases[] = {{Kind::kCheckBox, 1, "[x] Show Echo"},
               {Kind::kCheckBox, 0, "[ ] Show Echo"},
               {Kind::kCheckBox, 2, "[-] Show Echo"},
               {Kind::kRadioButton, 1, "(*) Show Echo"},
               {Kind::kRadioButton, 0, "( ) Show Echo"}};
  int row = 1;
  for (const auto& c : cases) {
    WindowInfo b = At(c.kind, "Show Echo", row++, 2, 1, 20, dlg);
    b.check = c.check;
    // The call above has already advanced row, so 3 here means the box in row 2, the second case.
    b.focused = row == 3;
    tree_.Add(b);
  }
  Canvas canvas = Draw();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(canvas.Text(1 + i, 2, 13), cases[i].shown);
  }
  EXPECT_EQ(canvas.at(2, 6).attr, theme_.focus) << "the focused box's text is highlighted";
  EXPECT_EQ(canvas.at(2, 3).attr, theme_.dialog);
}

TEST_F(TtyRendererTest, EntryFieldShowsCursorSelectionAndScrolls) {
  HWND dlg = Dialog("D", 0, 0, 12, 40);
  struct Case {
    const char* name;
    std::string text;
    int cols;
    // These positions count UTF-8 bytes, not characters or columns: the five 3-byte characters of
    // the wide case end at 15. A first position inside a character moves back to its start, as 1
    // does within the 2-byte "ü".
    LONG cursor, sel_start, sel_end, first;
    ULONG style;
    std::string shown;
    int cursor_col;  // relative to the field
  } cases[] = {
      {"cursor at end, all selected", "250", 6, 3, 0, 3, 0, 0, "250   ", 3},
      {"scrolled back to fill the field", "1234567890", 6, 10, 10, 10, 7, 0, "67890 ", 5},
      {"scrolled forward to show the cursor", "1234567890", 6, 10, 10, 10, 0, 0, "67890 ", 5},
      {"cursor inside, the end fits", "1234567890", 6, 9, 9, 9, 6, 0, "567890", 5},
      {"text after the cursor cut", "1234567890", 6, 2, 2, 2, 0, 0, "123456", 2},
      {"cursor before first shown", "abcdef", 3, 1, 1, 1, 4, 0, "bcd", 0},
      {"wide characters", "日本語です", 6, 15, 15, 15, 0, 0, "です  ", 4},
      {"first inside a character", "ü123", 6, 0, 0, 0, 1, 0, "ü123  ", 0},
      {"unreadable", "secret", 8, 6, 6, 6, 0, ES_UNREADABLE, "******  ", 6},
  };
  int row = 1;
  for (const auto& c : cases) {
    WindowInfo e = At(Kind::kEntryField, c.text, row++, 2, 1, c.cols, dlg);
    e.cursor = c.cursor;
    e.sel_start = c.sel_start;
    e.sel_end = c.sel_end;
    e.first_char = c.first;
    e.style = c.style;
    tree_.Add(e);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // All the fields stay in the tree, so the previous case's focus is cleared first. The wanted
    // field is then found by its y, computed as At does: case 0, in row 1, has y = 23 * 16 = 368.
    for (HWND w : tree_.Children(dlg)) tree_.at(w).focused = false;
    // Focus the field of this case.
    for (HWND w : tree_.Children(dlg))
      if (tree_.at(w).rect.y == (kRows - 1 - static_cast<int>(i) - 1) * 16)
        tree_.at(w).focused = true;
    Canvas canvas = Draw();
    int r = 1 + static_cast<int>(i);
    // A cursor at the end needs a cell of its own, so ten digits in 6 columns show the last five
    // and a blank, whether the stored scroll position was too far left or right. With the cursor
    // on the last digit, all six columns hold text.
    EXPECT_EQ(canvas.Text(r, 2, c.cols), c.shown);
    ASSERT_TRUE(canvas.cursor().has_value());
    EXPECT_EQ(*canvas.cursor(), (Canvas::Point{r, 2 + c.cursor_col}));
  }
}

TEST_F(TtyRendererTest, EntryFieldSelectionIsReversedAndAreaMarked) {
  HWND dlg = Dialog("D", 0, 0, 5, 20);
  WindowInfo e = At(Kind::kEntryField, "abcd", 1, 2, 1, 8, dlg);
  e.focused = true;
  e.cursor = 3;
  e.sel_start = 1;
  e.sel_end = 3;
  tree_.Add(e);
  renderer_.set_theme(Theme::Mono(true));
  Canvas c = Draw();
  EXPECT_EQ(c.at(1, 2).attr.flags, Attr::kUnderline);
  // The selection is half-open: bytes 1 to 3 cover 'b' and 'c' in columns 3 and 4. The 'd' in
  // column 5, where the cursor stands, is not part of it.
  EXPECT_EQ(c.at(1, 3).attr.flags, Attr::kReverse);
  EXPECT_EQ(c.at(1, 4).attr.flags, Attr::kReverse);
  EXPECT_EQ(c.at(1, 5).attr.flags, Attr::kUnderline);
  EXPECT_EQ(c.at(1, 9).attr.flags, Attr::kUnderline) << "the whole field is marked";
  EXPECT_EQ(c.at(1, 10).attr.flags, 0);
  ASSERT_TRUE(c.cursor().has_value());
  EXPECT_EQ(c.cursor()->col, 5);
}

TEST_F(TtyRendererTest, OtherWindowsShowTextAndHighlightedOrFocusedRowsAsBars) {
  HWND dlg = Dialog("Open", 0, 0, 8, 30);
  WindowInfo list = At(Kind::kOther, "", 1, 1, 5, 28, dlg);
  list.class_name = "ListRows";
  HWND list_hwnd = tree_.Add(list).hwnd;
  const char* names[] = {"..", "notes.txt", "über.txt"};
  for (int i = 0; i < 3; ++i) {
    WindowInfo row = At(Kind::kOther, names[i], 1 + i, 1, 1, 28, list_hwnd);
    row.highlighted = i == 1;
    row.focused = i == 2;
    tree_.Add(row);
  }
  Canvas c = Draw();
  EXPECT_EQ(c.Text(1, 1, 9), "..       ");
  EXPECT_EQ(c.Text(2, 1, 9), "notes.txt");
  EXPECT_EQ(c.Text(3, 1, 8), "über.txt");
  // Columns 1 to 28 are the full width of each row, far past the end of its text, since a bar
  // colours the blank cells too.
  for (int col = 1; col < 29; ++col) {
    SCOPED_TRACE(col);
    EXPECT_EQ(c.at(2, col).attr, theme_.highlight) << "the whole row";
    EXPECT_EQ(c.at(3, col).attr, theme_.focus) << "the focused row shows a bar too";
    EXPECT_EQ(c.at(1, col).attr, theme_.dialog);
  }
}

}  // namespace
}  // namespace tty_test
