// window_table_test.cpp - handles, window words, the tree, positions and threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "pmwin_fixture.h"

namespace pmwin_test {
namespace {

// Makes a static window of 40 x 20 at the origin. It goes in at HWND_TOP, so among siblings the
// newest is in front; the z-order tests depend on that, and the position tests on the size.
HWND Plain(HWND parent, ULONG id, ULONG style = WS_VISIBLE, HWND owner = NULLHANDLE) {
  return WinCreateWindow(parent, WC_STATIC, "w", style, 0, 0, 40, 20, owner, HWND_TOP, id, nullptr,
                         nullptr);
}

// Lists the children of a window from front to back, so the first element is the topmost one.
std::vector<HWND> ZOrder(HWND parent) {
  std::vector<HWND> out;
  for (HWND h = WinQueryWindow(parent, QW_TOP); h != NULLHANDLE; h = WinQueryWindow(h, QW_NEXT))
    out.push_back(h);
  return out;
}

using WindowTableTest = PmwinTest;

// A handle kept after its window is gone must fail in every call tried here, even when a new
// window has taken over its slot.
TEST_F(WindowTableTest, DestroyedHandleIsNeverAWindowAgainEvenAfterSlotReuse) {
  EXPECT_TRUE(WinIsWindow(hab_, HWND_DESKTOP));
  EXPECT_FALSE(WinIsWindow(hab_, NULLHANDLE));
  HWND first = Plain(HWND_DESKTOP, 1);
  ASSERT_NE(first, NULLHANDLE);
  EXPECT_GT(first, static_cast<HWND>(HWND_BOTTOM)) << "handles never collide with fixed values";
  ASSERT_TRUE(WinDestroyWindow(first));
  EXPECT_FALSE(WinIsWindow(hab_, first));
  HWND second = Plain(HWND_DESKTOP, 1);
  // The low 16 bits name the slot and come back the same, so it is the bits above them that have
  // to differ between the old handle and the new one.
  EXPECT_EQ(second & 0xFFFF, first & 0xFFFF) << "the slot is reused";
  EXPECT_NE(second, first);
  EXPECT_FALSE(WinIsWindow(hab_, first));
  EXPECT_TRUE(WinIsWindow(hab_, second));

  // Reading the last error also clears it. This call throws away whatever earlier calls left
  // behind, so the check below sees only the error raised by the stale handle.
  WinGetLastError(hab_);
  EXPECT_EQ(WinSendMsg(first, WM_USER, MPVOID, MPVOID), nullptr);
  EXPECT_FALSE(WinSetWindowText(first, "x"));
  // The low word holds the error code and the high word its severity, hence the mask.
  EXPECT_EQ(WinGetLastError(hab_) & 0xFFFF, static_cast<ULONG>(PMERR_INVALID_HWND));
  EXPECT_FALSE(WinDestroyWindow(first));
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 1), second);
}

// A window word can be written and read as a pointer or as a ULONG, and both views share the same
// storage. On a 64-bit build the ULONG view sees only the low 32 bits.
TEST_F(WindowTableTest, PointerWordsKeepAFullPointerAndULongWordsKeep32Bits) {
  HWND h = Plain(HWND_DESKTOP, 1);
  int object = 0;
  void* p = &object;
  ASSERT_TRUE(WinSetWindowPtr(h, QWL_USER, p));
  EXPECT_EQ(WinQueryWindowPtr(h, QWL_USER), p);
  EXPECT_EQ(WinQueryWindowULong(h, QWL_USER),
            static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(p)))
      << "the ULONG view is the low half (the whole pointer on the 32-bit build)";

  // The ULONG write must also clear the upper half. If it left the old bits there, the pointer
  // read back would mix the new low half with the high half of the earlier address.
  ASSERT_TRUE(WinSetWindowULong(h, QWL_USER, 0xDEADBEEF));
  EXPECT_EQ(WinQueryWindowULong(h, QWL_USER), 0xDEADBEEFu);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(WinQueryWindowPtr(h, QWL_USER)), 0xDEADBEEFu)
      << "a ULONG write replaces the pointer";

  EXPECT_FALSE(WinSetWindowULong(h, 4, 1)) << "predefined classes have one word";
  // Neither refused write may have spilled into neighbouring data, so the style and the id are
  // read back afterwards.
  EXPECT_FALSE(WinSetWindowPtr(h, -8, p));
  EXPECT_EQ(WinQueryWindowULong(h, QWL_STYLE) & WS_VISIBLE, static_cast<ULONG>(WS_VISIBLE));
  EXPECT_EQ(WinQueryWindowUShort(h, QWS_ID), 1);
}

// Leaves every message to the default handling, for tests that need a registered class but no
// behaviour of its own.
MRESULT EXPENTRY NullProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The class asks for 8 bytes of window data, which is room for ULONGs at offsets 0 and 4.
TEST_F(WindowTableTest, RegisteredClassWordsFollowCbWindowData) {
  ASSERT_TRUE(WinRegisterClass(hab_, "TestWords", NullProc, 0, 8));
  EXPECT_FALSE(WinRegisterClass(hab_, "TestWords", nullptr, 0, 8));
  HWND h = WinCreateWindow(HWND_DESKTOP, "TestWords", "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP, 3,
                           nullptr, nullptr);
  ASSERT_NE(h, NULLHANDLE);
  EXPECT_TRUE(WinSetWindowULong(h, 4, 7));
  EXPECT_EQ(WinQueryWindowULong(h, 4), 7u);
  // A ULONG at offset 5 would take bytes 5 to 8, one more than the class has, so the write must be
  // refused.
  EXPECT_FALSE(WinSetWindowULong(h, 5, 7));
  EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, "NoSuchClass", "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP, 3,
                            nullptr, nullptr),
            NULLHANDLE);
}

TEST_F(WindowTableTest, WindowFromIdSearchesDirectChildrenOnly) {
  HWND frame = Plain(HWND_DESKTOP, 101);
  HWND child = Plain(frame, 5);
  HWND grandchild = Plain(child, 7);
  EXPECT_EQ(WinWindowFromID(frame, 5), child);
  EXPECT_EQ(WinWindowFromID(frame, 7), NULLHANDLE);
  EXPECT_EQ(WinWindowFromID(child, 7), grandchild);
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), frame);

  // With two desktop children of id 101 the test does not fix which one is found, only that one
  // is. After the first is destroyed the lookup has to reach the second.
  HWND other = Plain(HWND_DESKTOP, 101);
  EXPECT_NE(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE);
  WinDestroyWindow(frame);
  EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), other) << "another window with the same id";
  EXPECT_FALSE(WinIsWindow(hab_, grandchild)) << "descendants go with their window";
}

// Counts what the window system tells it; a person would see nothing else change.
class CountingBackend final : public os2::present::Backend {
 public:
  void Attach(const os2::present::WindowTree*) override {}
  os2::present::Size ScreenSize() const override { return {640, 480}; }
  void Invalidate() override { ++invalidations; }
  bool PollInput(os2::present::InputEvent*) override { return false; }
  // Answers at once that the input is closed, so code that waits on this backend cannot block the
  // test.
  os2::present::WaitResult WaitInput(os2::present::InputEvent*, int) override {
    return os2::present::WaitResult::kClosed;
  }
  int invalidations = 0;
};

// A backend redraws when it is invalidated, so the count shows whether a text change was thought
// visible. The text itself must be stored in either case, which the reads at the end check.
TEST_F(WindowTableTest, TextThatShowsNothingNewDoesNotWakeTheBackend) {
  HWND frame = Plain(HWND_DESKTOP, 1);
  HWND shown = Plain(frame, 2);
  HWND hidden = Plain(frame, 3, 0);
  CountingBackend backend;
  // Takes the place of the fixture's driver until the end of the test. It is declared after the
  // backend it refers to, so it is destroyed first and never points at a dead object.
  os2::present::ScopedBackend scope(backend);
  struct Row {
    const char* name;
    std::function<BOOL()> set;
    int invalidations;
  };
  // The rows run in order and build on each other: the second is a repeat only because the first
  // has just set "1", and the last leaves the frame hidden.
  const Row rows[] = {
      {"a new text on a shown window", [&] { return WinSetDlgItemText(frame, 2, "1"); }, 1},
      {"the same text again", [&] { return WinSetWindowText(shown, "1"); }, 0},
      {"a new text on a hidden window", [&] { return WinSetWindowText(hidden, "2"); }, 0},
      {"a window inside a hidden frame",
       [&] {
         WinShowWindow(frame, FALSE);
         // Hiding the frame is a visible change and may invalidate by itself. Setting the count
         // back here leaves only the effect of the text call. The inner window still has its own
         // WS_VISIBLE bit, so it is the hidden parent that has to be noticed.
         backend.invalidations = 0;
         return WinSetWindowText(shown, "3");
       },
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    backend.invalidations = 0;
    EXPECT_TRUE(row.set());
    EXPECT_EQ(backend.invalidations, row.invalidations);
  }
  char text[8];
  WinQueryWindowText(hidden, sizeof text, text);
  EXPECT_STREQ(text, "2") << "the hidden window keeps its text all the same";
  WinQueryWindowText(shown, sizeof text, text);
  EXPECT_STREQ(text, "3");
  EXPECT_FALSE(WinSetDlgItemText(frame, 99, "x")) << "no such item";
  EXPECT_FALSE(WinSetDlgItemText(NULLHANDLE, 2, "x"));
  EXPECT_EQ(WinGetLastError(hab_) & 0xFFFF, static_cast<ULONG>(PMERR_INVALID_HWND));
}

// The relation holds for any depth and up to the desktop, but a window is not its own child, and a
// destroyed handle on either side gives FALSE.
TEST_F(WindowTableTest, IsChildLooksAtAnyDepth) {
  HWND frame = Plain(HWND_DESKTOP, 1);
  HWND child = Plain(frame, 2);
  HWND grandchild = Plain(child, 3);
  HWND stranger = Plain(HWND_DESKTOP, 4);
  HWND gone = Plain(frame, 5);
  WinDestroyWindow(gone);
  struct Row {
    HWND hwnd, parent;
    BOOL expected;
  } rows[] = {
      {child, frame, TRUE},        {grandchild, frame, TRUE},        {grandchild, child, TRUE},
      {frame, HWND_DESKTOP, TRUE}, {grandchild, HWND_DESKTOP, TRUE}, {frame, grandchild, FALSE},
      {frame, frame, FALSE},       {stranger, frame, FALSE},         {gone, frame, FALSE},
      {child, gone, FALSE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.hwnd << " under " << r.parent);
    EXPECT_EQ(WinIsChild(r.hwnd, r.parent), r.expected);
  }
}

// Each call passes zeros or NULLHANDLE for what its flags do not name, and those values must be
// ignored. The steps share the three windows, so each expected order follows from the one before
// it.
TEST_F(WindowTableTest, SetWindowPosChangesOnlyWhatItsFlagsName) {
  HWND a = Plain(HWND_DESKTOP, 1, 0);
  HWND b = Plain(HWND_DESKTOP, 2);
  HWND c = Plain(HWND_DESKTOP, 3);
  HWND button = WinCreateWindow(b, WC_BUTTON, "B", WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, b,
                                HWND_TOP, 9, nullptr, nullptr);
  WinSetFocus(HWND_DESKTOP, button);
  // Read after the focus was set: b is now active, yet c is still in front. Giving a child the
  // focus does not raise its window, unlike SWP_ACTIVATE further down.
  std::vector<HWND> order = ZOrder(HWND_DESKTOP);
  ASSERT_EQ(order, (std::vector<HWND>{c, b, a}));

  ASSERT_TRUE(WinSetWindowPos(a, NULLHANDLE, 100, 50, 0, 0, SWP_MOVE | SWP_SHOW));
  SWP swp;
  ASSERT_TRUE(WinQueryWindowPos(a, &swp));
  EXPECT_EQ(swp.x, 100);
  EXPECT_EQ(swp.y, 50);
  EXPECT_EQ(swp.cx, 40) << "no SWP_SIZE: the size stays";
  EXPECT_EQ(swp.cy, 20);
  EXPECT_EQ(swp.fl & (SWP_SHOW | SWP_HIDE), static_cast<ULONG>(SWP_SHOW));
  EXPECT_EQ(swp.hwnd, a);
  EXPECT_TRUE(WinIsWindowVisible(a));
  EXPECT_EQ(ZOrder(HWND_DESKTOP), order) << "no SWP_ZORDER: the z-order stays";
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), button) << "no SWP_ACTIVATE: the focus stays";
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), b);

  // The window rectangle is relative to the window itself, so it starts at 0, 0 even though the
  // window now stands at 100, 50.
  RECTL r;
  ASSERT_TRUE(WinQueryWindowRect(a, &r));
  EXPECT_EQ(r.xLeft, 0);
  EXPECT_EQ(r.yBottom, 0);
  EXPECT_EQ(r.xRight, 40);
  EXPECT_EQ(r.yTop, 20);

  WinSetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
  EXPECT_EQ(ZOrder(HWND_DESKTOP), (std::vector<HWND>{a, c, b}));
  // A real window as the second argument means directly behind it, so a moves from the front to
  // the place after b.
  WinSetWindowPos(a, b, 0, 0, 0, 0, SWP_ZORDER);
  EXPECT_EQ(ZOrder(HWND_DESKTOP), (std::vector<HWND>{c, b, a}));
  WinSetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER);
  EXPECT_EQ(ZOrder(HWND_DESKTOP), (std::vector<HWND>{b, a, c}));
  ASSERT_TRUE(WinQueryWindowPos(a, &swp));
  // The position query reports the sibling just in front. With the order b, a, c that is b for
  // window a.
  EXPECT_EQ(swp.hwndInsertBehind, b);

  WinSetWindowPos(a, NULLHANDLE, 0, 0, 7, 9, SWP_SIZE);
  ASSERT_TRUE(WinQueryWindowPos(a, &swp));
  EXPECT_EQ(swp.x, 100) << "no SWP_MOVE: the place stays";
  EXPECT_EQ(swp.cx, 7);
  EXPECT_EQ(swp.cy, 9);

  // c was at the bottom, so finding it in front shows that activation raises a window without
  // SWP_ZORDER being given.
  WinSetWindowPos(c, NULLHANDLE, 0, 0, 0, 0, SWP_ACTIVATE);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), c);
  EXPECT_EQ(ZOrder(HWND_DESKTOP).front(), c);

  WinSetWindowPos(b, NULLHANDLE, 0, 0, 0, 0, SWP_HIDE);
  ASSERT_TRUE(WinQueryWindowPos(b, &swp));
  EXPECT_EQ(swp.fl & (SWP_SHOW | SWP_HIDE), static_cast<ULONG>(SWP_HIDE));
  EXPECT_FALSE(WinIsWindowVisible(button)) << "visible only with every ancestor visible";
}

// The size is changed after the fixture has started, so the desktop must take its size from the
// backend and not from a value fixed earlier.
TEST_F(WindowTableTest, DesktopHasTheBackendsScreenSize) {
  driver_->SetScreenSize(800, 608);
  SWP swp;
  ASSERT_TRUE(WinQueryWindowPos(HWND_DESKTOP, &swp));
  EXPECT_EQ(swp.cx, 800);
  EXPECT_EQ(swp.cy, 608);
  EXPECT_EQ(swp.x, 0);
  EXPECT_EQ(swp.y, 0);
}

// A window procedure has no parameter for test data, so the log is reached through this pointer.
// While it is null, LoggingProc records nothing.
std::vector<std::pair<HWND, ULONG>>* g_log = nullptr;

MRESULT EXPENTRY LoggingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (g_log != nullptr) g_log->push_back({hwnd, msg});
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(WindowTableTest, DestroySendsWmDestroyParentFirstAndDropsQueuedMessages) {
  std::vector<std::pair<HWND, ULONG>> log;
  g_log = &log;
  ASSERT_TRUE(WinRegisterClass(hab_, "TestLog", LoggingProc, 0, 4));
  auto make = [](HWND parent) {
    return WinCreateWindow(parent, "TestLog", "", WS_VISIBLE, 0, 0, 5, 5, NULLHANDLE, HWND_TOP, 1,
                           nullptr, nullptr);
  };
  HWND top = make(HWND_DESKTOP);
  HWND mid = make(top);
  HWND leaf = make(mid);
  WinPostMsg(leaf, WM_USER, MPVOID, MPVOID);
  // Drops the messages sent while the windows were created, so what is left comes from the
  // destruction.
  log.clear();
  ASSERT_TRUE(WinDestroyWindow(top));
  std::vector<std::pair<HWND, ULONG>> destroys;
  // Other messages may arrive during destruction; only the order of the WM_DESTROY messages is
  // tested.
  for (auto& e : log)
    if (e.second == WM_DESTROY) destroys.push_back(e);
  EXPECT_EQ(destroys, (std::vector<std::pair<HWND, ULONG>>{
                          {top, WM_DESTROY}, {mid, WM_DESTROY}, {leaf, WM_DESTROY}}));
  QMSG q;
  // The WM_USER posted to the leaf was never fetched. It has to vanish with its window, otherwise
  // it would be dispatched to a handle that no longer exists.
  EXPECT_FALSE(WinPeekMsg(hab_, &q, NULLHANDLE, 0, 0, PM_REMOVE));
  // The log is a local vector, so the pointer is cleared before the vector goes away and a later
  // message would be written into it.
  g_log = nullptr;
}

std::atomic<std::thread::id> g_proc_thread;

// Notes which thread it runs on and answers with the argument plus one, so 41 coming back as 42
// proves the reply was made here and not by a default.
MRESULT EXPENTRY ThreadProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER) {
    g_proc_thread = std::this_thread::get_id();
    return MRFROMLONG(LONGFROMMP(mp1) + 1);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A second thread sends and posts to a window of this thread. Both messages must be handled here,
// while the window the other thread made goes away with that thread's queue.
TEST_F(WindowTableTest, WindowsBelongToTheThreadThatCreatedThem) {
  ASSERT_TRUE(WinRegisterClass(hab_, "TestThread", ThreadProc, 0, 4));
  HWND h = WinCreateWindow(HWND_DESKTOP, "TestThread", "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP, 1,
                           nullptr, nullptr);
  ASSERT_NE(h, NULLHANDLE);
  std::atomic<bool> done{false};
  std::atomic<ULONG> answer{0};
  HWND from_other = 1;
  std::thread other([&] {
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    // This thread's own window is created here and stays this thread's.
    from_other = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP,
                                 2, nullptr, nullptr);
    // The send waits until the thread that owns the window has handled the message. The main
    // thread must therefore keep fetching messages; joining first would leave both threads waiting
    // for each other.
    answer = LONGFROMMR(WinSendMsg(h, WM_USER, MPFROMLONG(41), MPVOID));
    WinPostMsg(h, WM_USER + 1, MPVOID, MPVOID);
    WinTerminate(hab);  // its queue, and with it its windows, go away
    done = true;
  });
  QMSG q;
  bool posted_seen = false;
  // Both conditions are needed: the other thread may finish before its posted message has been
  // fetched, and the message may be fetched before the thread is done.
  while (!done || !posted_seen) {
    // A message sent from another thread is handled inside this call and is not returned by it;
    // only the posted one shows up in q.
    if (WinPeekMsg(hab_, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
      posted_seen = posted_seen || (q.hwnd == h && q.msg == WM_USER + 1);
      WinDispatchMsg(hab_, &q);
    }
    std::this_thread::yield();
  }
  // After the join the plain variable from_other can be read without a lock, as its writer has
  // ended.
  other.join();
  EXPECT_EQ(answer.load(), 42u);
  EXPECT_EQ(g_proc_thread.load(), std::this_thread::get_id()) << "the procedure ran here";
  EXPECT_NE(from_other, NULLHANDLE);
  EXPECT_FALSE(WinIsWindow(hab_, from_other));
  EXPECT_TRUE(WinIsWindow(hab_, h));
}

// The new thread calls neither WinInitialize nor WinCreateMsgQueue. The handle starts as 1 so that
// NULLHANDLE can only come from the failed call.
TEST_F(WindowTableTest, ThreadWithoutQueueCannotCreateWindows) {
  HWND made = 1;
  std::thread([&] {
    made = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP, 1,
                           nullptr, nullptr);
  }).join();
  EXPECT_EQ(made, NULLHANDLE);
}

TEST_F(WindowTableTest, StandardWindowKeepsItsClientBelowTheTitleBar) {
  ASSERT_TRUE(WinRegisterClass(hab_, "TestClient", NullProc, 0, 4));
  ULONG fcf = FCF_TITLEBAR;
  HWND client = NULLHANDLE;
  HWND frame =
      WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fcf, "TestClient", "Host", 0, 0, 1, &client);
  ASSERT_NE(frame, NULLHANDLE);
  ASSERT_NE(client, NULLHANDLE);
  EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
  EXPECT_EQ(WinQueryWindow(client, QW_OWNER), frame);
  // Resizing the frame must lay out the client again. The title bar takes 16 pels at the top, and
  // as coordinates count up from the bottom, the client runs from 0 to 464.
  WinSetWindowPos(frame, NULLHANDLE, 0, 0, 640, 480, SWP_SIZE);
  RECTL r;
  WinQueryWindowRect(client, &r);
  EXPECT_EQ(r.xRight, 640);
  EXPECT_EQ(r.yTop, 480 - 16);
  WinSetFocus(HWND_DESKTOP, frame);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client) << "a frame hands the focus to its client";
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
}

TEST_F(WindowTableTest, OwnerParentAndTextCalls) {
  HWND a = Plain(HWND_DESKTOP, 1);
  HWND b = Plain(HWND_DESKTOP, 2);
  HWND c = Plain(a, 3);
  EXPECT_TRUE(WinSetOwner(c, b));
  EXPECT_EQ(WinQueryWindow(c, QW_OWNER), b);
  EXPECT_FALSE(WinSetOwner(c, c));
  EXPECT_TRUE(WinSetOwner(c, NULLHANDLE));
  EXPECT_EQ(WinQueryWindow(c, QW_OWNER), NULLHANDLE);
  // c is a child of a, so putting a under c would make a loop in the tree. The refused call must
  // leave a on the desktop, which is checked below.
  EXPECT_FALSE(WinSetParent(a, c, FALSE)) << "no cycles";
  EXPECT_TRUE(WinSetParent(c, b, FALSE));
  EXPECT_EQ(WinQueryWindow(c, QW_PARENT), b);
  EXPECT_EQ(WinQueryWindow(a, QW_PARENT), static_cast<HWND>(HWND_DESKTOP));

  WinSetWindowText(c, "hello");
  char buf[4];
  // The buffer size includes the terminating zero, so 4 bytes hold three characters. The text is
  // cut to "hel", while the length query still reports all 5.
  EXPECT_EQ(WinQueryWindowText(c, sizeof buf, buf), 3);
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(WinQueryWindowTextLength(c), 5);
  // Works on b because c, with id 3, was moved there above. For an id that is not found the buffer
  // is set to an empty string and does not keep its old contents.
  EXPECT_EQ(WinQueryDlgItemText(b, 3, sizeof buf, buf), 3u);
  EXPECT_EQ(WinQueryDlgItemText(b, 99, sizeof buf, buf), 0u);
  EXPECT_STREQ(buf, "");
  // As a USHORT, -5 is 65531; the last argument asks for it to be read as signed, which gives "-5"
  // again.
  EXPECT_TRUE(WinSetDlgItemShort(b, 3, static_cast<USHORT>(-5), TRUE));
  EXPECT_EQ(WinQueryWindowText(c, sizeof buf, buf), 2);
  EXPECT_STREQ(buf, "-5");
}

}  // namespace
}  // namespace pmwin_test
