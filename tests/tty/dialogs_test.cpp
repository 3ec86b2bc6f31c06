// dialogs_test.cpp - the plug-in's own dialogs drawn on an 80 x 25 screen, and driven by
// terminal keys and clicks, through the real window system and the built plug-in module.
//
// The dialogs come from the module's resources exactly as the plug-in loads them; the tables
// give each label's place relative to the frame's top-left cell.
#include <memory>
#include <string>

#define NCURSES_NOMACROS
#include <curses.h>

#include "pipascii.h"
#include "tty_backend.h"
#include "tty_fixture.h"
#include "tty_text.h"
#include "window_system_test.h"

namespace tty_test {
namespace {

using os2::tty::Canvas;
using os2::tty::RawKey;

using testsupport::ThreadHab;

// Where a text must show, relative to the dialog frame's top-left cell.
struct Spot {
  const char* what;
  int row;
  int col;
  const char* text;
};

class TtyDialogsTest : public TtyTest {
 protected:
  void SetUp() override {
    TtyTest::SetUp();
    hab_ = ThreadHab();
    std::string path = std::string(MIRRAVANE_PLUGIN_DIR) + "/pipascii.so";
    CHAR failed[256] = "";
    ASSERT_EQ(DosLoadModule(failed, sizeof failed, path.c_str(), &hmod_), NO_ERROR) << failed;
    backend_.SetScreenCells(25, 80);
    scope_ = std::make_unique<os2::present::ScopedBackend>(backend_);
  }

  void TearDown() override {
    while (HWND h = WinQueryWindow(HWND_DESKTOP, QW_TOP)) WinDestroyWindow(h);
    Pump();
    WinSetFocus(HWND_DESKTOP, NULLHANDLE);
    scope_.reset();
    if (hmod_ != 0) DosFreeModule(hmod_);
  }

  HWND Load(ULONG id, LONG x, LONG y) {
    HWND dlg = WinLoadDlg(HWND_DESKTOP, NULLHANDLE, WinDefDlgProc, hmod_, id, nullptr);
    EXPECT_NE(dlg, NULLHANDLE);
    WinSetWindowPos(dlg, NULLHANDLE, x, y, 0, 0, SWP_MOVE | SWP_SHOW);
    return dlg;
  }

  void Pump() {
    QMSG q;
    while (WinPeekMsg(hab_, &q, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &q);
  }

  Canvas Screen() {
    backend_.RedrawNow();
    return backend_.Snapshot();
  }

  void Keys(std::initializer_list<RawKey> keys) { backend_.Inject({keys.begin(), keys.end()}); }

  void ExpectSpots(const Canvas& c, int r0, int c0, std::span<const Spot> spots) {
    for (const Spot& s : spots) {
      SCOPED_TRACE(s.what);
      int width = os2::tty::TextWidth(s.text);
      EXPECT_EQ(c.Text(r0 + s.row, c0 + s.col, width), s.text)
          << "row " << r0 + s.row << ": " << c.RowText(r0 + s.row);
    }
  }

  HAB hab_ = 0;
  HMODULE hmod_ = 0;
  os2::tty::TtyBackend backend_;
  std::unique_ptr<os2::present::ScopedBackend> scope_;
};

// The options dialog (189 x 67 units = 378 x 134 pels): 47 x 8 cells.
constexpr Spot kOptions[] = {
    {"top-left corner", 0, 0, "┌"},
    {"title", 0, 11, "─ ASCII Upload Options ─"},
    {"top-right corner", 0, 46, "┐"},
    {"check box", 1, 3, "[ ] Show Echo"},
    {"OK", 1, 38, "[ OK ]"},
    {"empty row", 2, 1, "                                             "},
    {"delay label", 3, 1, " Delay   "},
    {"ms label", 3, 16, "  ms    "},
    {"Cancel", 3, 36, "[ Cancel ]"},
    {"Cancel's second row is blank", 4, 36, "          "},
    {"bottom-left corner", 7, 0, "└"},
    {"bottom-right corner", 7, 46, "┘"},
};

// The transfer window (229 x 52 units = 458 x 104 pels): 57 x 6 cells.
constexpr Spot kTransfer[] = {
    {"top-left corner", 0, 0, "┌"},
    {"title", 0, 20, " Ascii Transfer "},
    {"top-right corner", 0, 56, "┐"},
    {"empty row", 1, 1, "                                                       "},
    {"file label", 2, 2, "Filename:"},
    {"file value", 2, 16, "-"},
    {"count label", 3, 2, "Sent:"},
    {"count value", 3, 16, "-"},
    {"Cancel", 4, 45, "[ Cancel ]"},
    {"bottom border", 5, 0, "└───────"},
    {"bottom-right corner", 5, 56, "┘"},
};

TEST_F(TtyDialogsTest, OptionsDialogLaysOutOnCellsWhereverItIs) {
  struct Place {
    LONG x, y;
    int row, col;  // the frame's top-left cell
  } places[] = {{80, 138, 8, 10}, {131, 133, 8, 16}, {0, 266, 0, 0}, {5, 9, 16, 1}};
  for (const Place& p : places) {
    SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
    HWND dlg = Load(DLG_OPTIONS, p.x, p.y);
    Canvas c = Screen();
    ExpectSpots(c, p.row, p.col, kOptions);
    // The entry field: 22 units from 41 (pels 82..126) = cells 10..15 of the frame's row 3.
    for (int col = 9; col <= 16; ++col) {
      SCOPED_TRACE(col);
      bool inside = col >= 10 && col <= 15;
      EXPECT_EQ(c.at(p.row + 3, p.col + col).attr == os2::tty::Theme::Colour(true).entry, inside);
    }
    // The focus starts on the first tab stop, OK; the dialog is active.
    EXPECT_EQ(c.at(p.row + 1, p.col + 38).attr, os2::tty::Theme::Colour(true).focus);
    EXPECT_EQ(c.at(p.row, p.col + 14).attr, os2::tty::Theme::Colour(true).title_active);
    EXPECT_FALSE(c.cursor().has_value());
    WinDestroyWindow(dlg);
  }
}

TEST_F(TtyDialogsTest, TransferWindowLaysOutOnCells) {
  struct Place {
    LONG x, y;
    int row, col;
  } places[] = {{80, 168, 8, 10}, {91, 148, 9, 11}};
  for (const Place& p : places) {
    SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
    HWND dlg = Load(DLG_TRANSFER, p.x, p.y);
    ExpectSpots(Screen(), p.row, p.col, kTransfer);
    WinDestroyWindow(dlg);
  }
}

TEST_F(TtyDialogsTest, TransferValuesAreClippedByDisplayWidth) {
  HWND dlg = Load(DLG_TRANSFER, 80, 168);  // frame at row 8, column 10
  WinSetDlgItemText(dlg, TXT_FILENAME, "C:\\home\\ann\\日本語のファイル名がとても長い名前.txt");
  WinSetDlgItemText(dlg, TXT_COUNT, "Grüße 1234567 bytes sent so far");
  Canvas c = Screen();
  // The name's cells are 16..48 of the frame: 12 ASCII cells, then 10 wide characters; the
  // 11th would need two cells where one is left, so the cut mark takes that cell.
  EXPECT_EQ(c.Text(10, 26, 33), "C:\\home\\ann\\日本語のファイル名が…");
  EXPECT_EQ(c.Text(10, 59, 7), "       ");
  EXPECT_EQ(c.Text(10, 66, 1), "│");
  // The count's cells are 16..31.
  EXPECT_EQ(c.Text(11, 26, 17), "Grüße 1234567 b… ") << "cut, with a cut mark";
  EXPECT_EQ(c.Text(11, 20, 6), "      ");
}

TEST_F(TtyDialogsTest, ClickingACellPressesTheControlDrawnThere) {
  // The dialog where the plug-in's Center would put it on this screen: not on cell bounds.
  struct Case {
    const char* what;
    int row, col;  // relative to the frame (row 8, column 16)
    ULONG result;
  } cases[] = {
      {"OK's label", 1, 40, DID_OK},
      {"OK's first cell", 1, 36, DID_OK},
      {"OK's last cell", 1, 45, DID_OK},
      {"Cancel's label", 3, 38, DID_CANCEL},
      {"Cancel's second row", 4, 45, DID_CANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND dlg = Load(DLG_OPTIONS, 131, 133);
    Screen();
    Keys({RawKey::Mouse(8 + c.row, 16 + c.col, true), RawKey::Mouse(8 + c.row, 16 + c.col, false)});
    EXPECT_EQ(WinProcessDlg(dlg), c.result);
    WinDestroyWindow(dlg);
  }
}

TEST_F(TtyDialogsTest, CheckBoxTogglesByClickAndByKeys) {
  HWND dlg = Load(DLG_OPTIONS, 131, 133);
  Screen();
  Keys({RawKey::Mouse(9, 16 + 5, true)});
  Pump();
  EXPECT_EQ(SHORT1FROMMR(WinSendDlgItemMsg(dlg, CHK_ECHO, BM_QUERYCHECK, MPVOID, MPVOID)), 1);
  Canvas c = Screen();
  EXPECT_EQ(c.Text(9, 19, 13), "[x] Show Echo");
  EXPECT_EQ(c.at(9, 23).attr, os2::tty::Theme::Colour(true).focus) << "the box took the focus";
  Keys({RawKey::Char(' ')});
  Pump();
  EXPECT_EQ(Screen().Text(9, 19, 13), "[ ] Show Echo");
  Keys({RawKey::Char(0x1B)});
  EXPECT_EQ(WinProcessDlg(dlg), DID_CANCEL);
}

TEST_F(TtyDialogsTest, TypingIntoTheEntryFieldShowsTextAndCursor) {
  HWND dlg = Load(DLG_OPTIONS, 80, 138);  // frame at row 8, column 10
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, ENT_DELAY));
  Keys({RawKey::Char('1'), RawKey::Char('2'), RawKey::Char('5'), RawKey::Char(0x7F),
        RawKey::Char('0'), RawKey::Char(U'ü')});
  Pump();
  CHAR text[32] = "";
  WinQueryDlgItemText(dlg, ENT_DELAY, sizeof text, text);
  EXPECT_STREQ(text, "120\xC3\xBC");
  Canvas c = Screen();
  EXPECT_EQ(c.Text(11, 20, 6), "120ü  ");
  ASSERT_TRUE(c.cursor().has_value());
  EXPECT_EQ(*c.cursor(), (Canvas::Point{11, 24}));

  // Shift-Tab goes back to the check box (the template order is OK, Cancel, check box, entry).
  Keys({RawKey::Code(KEY_BTAB)});
  Pump();
  c = Screen();
  EXPECT_EQ(c.at(9, 17).attr, os2::tty::Theme::Colour(true).focus);
  EXPECT_FALSE(c.cursor().has_value());
  // Tab twice: entry field, then OK; Enter presses the focused button.
  Keys({RawKey::Char('\t'), RawKey::Char('\t'), RawKey::Char('\r')});
  EXPECT_EQ(WinProcessDlg(dlg), DID_OK);
}

TEST_F(TtyDialogsTest, ResizeReportsTheNewSizeAndRedrawsOnIt) {
  HWND dlg = Load(DLG_TRANSFER, 80, 168);
  std::vector<os2::present::Size> seen;
  backend_.SetResizeHandler([&](os2::present::Size s) { seen.push_back(s); });
  backend_.SetScreenCells(30, 100);
  Keys({RawKey::Resize()});
  os2::present::InputEvent e;
  ASSERT_TRUE(backend_.PollInput(&e));
  EXPECT_EQ(e.type, os2::present::InputEvent::Type::kResize);
  EXPECT_EQ(e.cx, 800);
  EXPECT_EQ(e.cy, 480);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].cx, 800);
  RECTL desktop;
  WinQueryWindowRect(HWND_DESKTOP, &desktop);
  EXPECT_EQ(desktop.xRight, 800);
  EXPECT_EQ(desktop.yTop, 480);
  Canvas c = Screen();
  EXPECT_EQ(c.rows(), 30);
  EXPECT_EQ(c.cols(), 100);
  // The window keeps its pels (168 from the bottom); on the taller screen it is lower down.
  ExpectSpots(c, 13, 10, kTransfer);
  backend_.SetResizeHandler(nullptr);
  WinDestroyWindow(dlg);
}

}  // namespace
}  // namespace tty_test
