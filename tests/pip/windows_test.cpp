// windows_test.cpp - the plug-in's window placement and its transfer window, driven through the
// real window system. The plug-in's source is compiled into this test so its internal
// functions (Center, TransDlgProc) can be called directly.
#include "../../plugins/ascii/pipascii.cpp"

#include "window_fixture.h"

namespace piptest {
namespace {

using Windows = WindowTest;

// A reference at (100, 50), 640 x 480, and windows of several sizes, as the placement rules
// work them out: centred with the odd pel to the right and above, aligned at the top-left
// corner when wider or taller.
TEST_F(Windows, CenterPlacesOverTheReference) {
  struct Row {
    LONG w, h;
    LONG x, y;
  };
  const Row rows[] = {{301, 200, 269, 190}, {640, 480, 100, 50}, {700, 500, 100, 30},
                      {200, 481, 320, 49},  {10, 10, 415, 285},  {639, 479, 100, 50}};
  HWND ref = Frame(100, 50, 640, 480);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.w << " x " << row.h);
    HWND other = Frame(0, 0, 5, 5);  // above the window: the z-order must not change
    HWND win = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "w", 0, 3, 4, row.w, row.h, ref, HWND_BOTTOM,
                               9, nullptr, nullptr);
    WinSetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    ASSERT_FALSE(WinIsWindowVisible(win));
    Center(ref, win);
    SWP swp = Pos(win);
    EXPECT_EQ(swp.x, row.x);
    EXPECT_EQ(swp.y, row.y);
    EXPECT_EQ(swp.cx, row.w) << "the size stays";
    EXPECT_EQ(swp.cy, row.h);
    EXPECT_TRUE(WinIsWindowVisible(win));
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), other) << "no change of z-order";
    EXPECT_NE(WinQueryActiveWindow(HWND_DESKTOP), win) << "not activated";
    WinDestroyWindow(win);
    WinDestroyWindow(other);
  }
}

TEST_F(Windows, CenterOverTheDesktopDescendantsAndLostReferences) {
  SWP desk = Pos(HWND_DESKTOP);
  HWND win = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "w", 0, 0, 0, 100, 60, NULLHANDLE, HWND_TOP, 9,
                             nullptr, nullptr);
  Center(NULLHANDLE, win);
  EXPECT_EQ(Pos(win).x, (desk.cx - 100) / 2);
  EXPECT_EQ(Pos(win).y, (desk.cy - 60) / 2);

  // A descendant of the reference is placed relative to it, without its position added.
  HWND ref = Frame(100, 50, 400, 300);
  HWND child = WinCreateWindow(ref, WC_FRAME, "c", 0, 0, 0, 100, 60, NULLHANDLE, HWND_TOP, 9,
                               nullptr, nullptr);
  Center(ref, child);
  EXPECT_EQ(Pos(child).x, 150);
  EXPECT_EQ(Pos(child).y, 120);

  // A reference that is no window any more: over the desktop instead.
  WinDestroyWindow(ref);
  WinSetWindowPos(win, NULLHANDLE, 1, 1, 0, 0, SWP_MOVE);
  Center(ref, win);
  EXPECT_EQ(Pos(win).x, (desk.cx - 100) / 2);
  // A window handle that is no window is left alone (and nothing fails).
  Center(HWND_DESKTOP, child);
  EXPECT_FALSE(WinIsWindow(hab_, child));
}

TEST_F(Windows, TransferWindowLoadsHiddenShowsAndDestroysItselfOnCancel) {
  HWND frame = Frame(0, 0, 640, 480);
  HWND hwnd = WinLoadDlg(HWND_DESKTOP, frame, TransDlgProc, hmod_, DLG_TRANSFER, NULL);
  ASSERT_NE(hwnd, NULLHANDLE);
  EXPECT_FALSE(WinIsWindowVisible(hwnd));
  EXPECT_EQ(ItemText(hwnd, TXT_FILENAME), "-");
  EXPECT_EQ(ItemText(hwnd, TXT_COUNT), "-");
  EXPECT_EQ(WinQueryWindow(hwnd, QW_OWNER), frame);
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER), hwnd);

  Center(frame, hwnd);
  EXPECT_TRUE(WinIsWindowVisible(hwnd));
  EXPECT_EQ(Pos(hwnd).cx, 458) << "229 dialog units";
  EXPECT_EQ(Pos(hwnd).cy, 104);
  WinSetDlgItemText(hwnd, TXT_FILENAME, "C:\\home\\ann\\up.txt");
  WinSetDlgItemText(hwnd, TXT_COUNT, "41");
  EXPECT_EQ(ItemText(hwnd, TXT_COUNT), "41");

  // Another command goes to the default handling and leaves the window in place.
  WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(1234), MPFROM2SHORT(CMDSRC_OTHER, 0));
  EXPECT_TRUE(WinIsWindow(hab_, hwnd));
  // The default handling dismisses, which only hides the window; show it again for the user.
  WinShowWindow(hwnd, TRUE);

  // A second top-level window with the same id does not hide that the first one vanished.
  HWND twin = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "twin", 0, 0, 0, 10, 10, NULLHANDLE, HWND_TOP,
                              DLG_TRANSFER, nullptr, nullptr);

  // Cancel pressed by the person at the screen, dispatched by the next message pump.
  driver_->ExpectWindow("Ascii Transfer");
  driver_->Press(DID_CANCEL);
  QMSG q;
  for (int i = 0; i < 10 && WinIsWindow(hab_, hwnd); ++i)
    while (WinPeekMsg(hab_, &q, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &q);
  EXPECT_FALSE(WinIsWindow(hab_, hwnd));
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER), twin);
  WinDestroyWindow(twin);
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, DLG_TRANSFER), NULLHANDLE);
}

}  // namespace
}  // namespace piptest
