// terminal_test.cpp - the backend on a real terminal: a pty whose other side the test plays.
//
// The test writes what a terminal would send (keys, escape sequences, mouse reports) into the
// pty's master side and reads what the backend draws from it. Waits are bounded by generous
// deadlines and never measured, so a slow machine only makes the test slower.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "tty_backend.h"
#include "tty_fixture.h"

namespace tty_test {
namespace {

using namespace std::chrono_literals;
using os2::present::InputEvent;
using os2::present::WaitResult;

constexpr auto kDeadline = 10s;

// Plays the terminal while the backend runs on the pty's other side. A reader thread collects the
// output in output_, guarded by mutex_, and seen_ tells Saw about each new piece; typing is left
// to the test's thread.
class TtyTerminalTest : public TtyTest {
 protected:
  void SetUp() override {
    // The order matters: the size and the environment are set before Start, so the backend finds
    // them in place, and the reader already runs, so nothing the backend writes can fill the pty
    // and block.
    TtyTest::SetUp();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    // ptsname may return static storage, so the name is copied at once.
    slave_ = ::ptsname(master_);
    SetSize(25, 80);
    const char* term = std::getenv("TERM");
    // Copied before setenv, which may free or change what getenv pointed to.
    if (term != nullptr) saved_term_ = term;
    const char* lc_all = std::getenv("LC_ALL");
    if (lc_all != nullptr) saved_lc_all_ = lc_all;
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);  // Start takes LC_CTYPE from the environment
    reader_ = std::thread([this] { ReadOutput(); });
    os2::tty::TtyBackend::Options options;
    options.terminal.path = slave_;
    backend_ = std::make_unique<os2::tty::TtyBackend>(options);
    std::string error;
    ASSERT_EQ(backend_->Start(&error), NO_ERROR) << error;
  }

  void TearDown() override {
    // The backend goes first, while the pty is open and the reader still takes what it writes. The
    // checks below allow for a test that has already closed the master and joined the reader.
    backend_.reset();
    stop_.store(true);
    if (master_ >= 0) ::close(master_);
    if (reader_.joinable()) reader_.join();
    if (saved_term_.empty())
      ::unsetenv("TERM");
    else
      ::setenv("TERM", saved_term_.c_str(), 1);
    if (saved_lc_all_.empty())
      ::unsetenv("LC_ALL");
    else
      ::setenv("LC_ALL", saved_lc_all_.c_str(), 1);
  }

  void SetSize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &ws), 0);
  }

  void ReadOutput() {
    char buf[4096];
    while (!stop_.load()) {
      pollfd p{master_, POLLIN, 0};
      // The 50 ms limit lets the loop see stop_ even when no output comes.
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      output_.append(buf, static_cast<std::size_t>(n));
      seen_.notify_all();
    }
  }

  // Waits until the terminal has received text (since the last Forget).
  bool Saw(const std::string& text) {
    // Searches everything since the last Forget, so text that came before the call, or in several
    // reads, is found too. After a partial redraw, ask for the changed cells alone: the rest is
    // not sent.
    std::unique_lock lock(mutex_);
    return seen_.wait_for(lock, kDeadline, [&] { return output_.find(text) != std::string::npos; });
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    output_.clear();
  }

  void Type(const std::string& bytes) {
    // One write per call keeps an escape sequence together, so its first byte isn't taken for a
    // lone Esc.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next input event, waiting up to the deadline.
  InputEvent Next() {
    InputEvent e;
    auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
      // A wait can end with kTimeout before its time, after Wake or a key the filter kept, so the
      // loop goes on until an event or the deadline.
      if (backend_->WaitInput(&e, 200) == WaitResult::kEvent) return e;
    }
    ADD_FAILURE() << "no input event came";
    return e;
  }

  int master_ = -1;
  std::string slave_;
  std::string saved_term_;
  std::string saved_lc_all_;
  std::unique_ptr<os2::tty::TtyBackend> backend_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable seen_;
  std::string output_;
};

TEST_F(TtyTerminalTest, KeysArriveAsEventsIncludingTheBytesARemoteNeeds) {
  struct Case {
    const char* name;
    std::string bytes;
    USHORT vk, ch;
    ULONG modifiers;
  } cases[] = {
      {"letter", "q", 0, 'q', 0},
      {"ctrl-c, not a signal", "\x03", 0, 0x03, KC_CTRL},
      {"ctrl-z, not a stop", "\x1a", 0, 0x1A, KC_CTRL},
      {"ctrl-s, not flow control", "\x13", 0, 0x13, KC_CTRL},
      {"ctrl-q, not flow control", "\x11", 0, 0x11, KC_CTRL},
      {"enter", "\r", VK_NEWLINE, '\r', 0},
      {"tab", "\t", VK_TAB, '\t', 0},
      {"shift-tab", "\x1b[Z", VK_BACKTAB, 0, KC_SHIFT},
      {"up", "\x1bOA", VK_UP, 0, 0},
      {"page down", "\x1b[6~", VK_PAGEDOWN, 0, 0},
      {"delete", "\x1b[3~", VK_DELETE, 0, 0},
      {"ctrl-right", "\x1b[1;5C", VK_RIGHT, 0, KC_CTRL},
      {"alt-x", "\x1bx", 0, 'x', KC_ALT},
      {"lone esc", "\x1b", VK_ESC, 0x1B, 0},
      {"backspace", "\x7f", VK_BACKSPACE, 0x7F, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Type(c.bytes);
    // Each event is awaited before the next bytes are typed. Otherwise the lone Esc and the
    // backspace after it could be read as one Alt key.
    InputEvent e = Next();
    EXPECT_EQ(e.type, InputEvent::Type::kKey);
    EXPECT_EQ(e.vk, c.vk);
    EXPECT_EQ(e.ch, c.ch);
    EXPECT_EQ(e.modifiers, c.modifiers);
  }
  Type("\xc3\xbc");  // ü: its two UTF-8 bytes
  EXPECT_EQ(Next().ch, 0xC3);
  EXPECT_EQ(Next().ch, 0xBC);
  InputEvent none;
  EXPECT_FALSE(backend_->PollInput(&none));
}

TEST_F(TtyTerminalTest, MouseClickAndResize) {
  Type("\x1b[<0;11;4M\x1b[<0;11;4m");  // button 1 down and up at column 10, row 3
  InputEvent e = Next();
  EXPECT_EQ(e.type, InputEvent::Type::kClick);
  // Reports count from 1, so 11;4 is column 10, row 3, and the event gives the cell's centre: x =
  // 84 and, counted up from the bottom, y = 343. The release adds no second event, or the next one
  // read would not be the resize.
  EXPECT_EQ(e.x, 10 * 8 + 4);
  EXPECT_EQ(e.y, 400 - 1 - (3 * 16 + 8));

  std::vector<os2::present::Size> seen;
  backend_->SetResizeHandler([&](os2::present::Size s) { seen.push_back(s); });
  SetSize(30, 100);
  std::raise(SIGWINCH);  // the kernel signals only the pty's own session
  e = Next();
  EXPECT_EQ(e.type, InputEvent::Type::kResize);
  EXPECT_EQ(e.cx, 800);
  EXPECT_EQ(e.cy, 480);
  EXPECT_EQ(backend_->ScreenSize().cy, 480);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(backend_->Snapshot().rows(), 30);
}

TEST_F(TtyTerminalTest, WheelTurnsGoToTheirHandlerAndMakeNoEvent) {
  std::vector<std::pair<int, int>> turns;  // (row, direction)
  backend_->SetWheelHandler(
      [&](int row, int, int direction) { turns.emplace_back(row, direction); });
  // Wheel up and down over row 3 (SGR mouse reports: buttons 64 and 65), then a key.
  Type("\x1b[<64;11;4M\x1b[<65;11;4M\x1b[<64;2;7Mk");
  InputEvent e = Next();
  EXPECT_EQ(e.type, InputEvent::Type::kKey);
  EXPECT_EQ(e.ch, 'k') << "the turns themselves are no events";
  // The key typed last doubles as a marker: once it has come, the turns before it have been
  // handled. Rows 4 and 7 of the reports are rows 3 and 6 here; up is -1, down is 1.
  EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{3, -1}, {3, 1}, {6, -1}}));
}

TEST_F(TtyTerminalTest, TheKeyFilterSeesKeysFirstAndKeepsWhatItTakes) {
  std::string seen;
  backend_->SetKeyFilter([&](const InputEvent& k) {
    seen += static_cast<char>(k.ch);
    return k.ch == 0x01;  // keeps Ctrl-A from the window system
  });
  // The octal escape ends after three digits, while \x01b would be read as the single character
  // 0x1B.
  Type("a\001b");
  EXPECT_EQ(Next().ch, 'a');
  EXPECT_EQ(Next().ch, 'b') << "Ctrl-A was kept";
  EXPECT_EQ(seen, "a\001b");

  // A kept key ends a wait, so a modal loop looks at what the filter may have posted.
  Type("\x01");
  InputEvent e;
  auto until = std::chrono::steady_clock::now() + kDeadline;
  WaitResult r = WaitResult::kTimeout;
  // Three keys have been seen so far; the fourth is the Ctrl-A just typed. The wait returns
  // kTimeout, not kEvent, since a kept key gives the caller no event.
  while (seen.size() < 4 && std::chrono::steady_clock::now() < until)
    r = backend_->WaitInput(&e, 20000);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(r, WaitResult::kTimeout);
  backend_->SetKeyFilter(nullptr);
  Type("\x01");
  EXPECT_EQ(Next().ch, 0x01);
}

TEST_F(TtyTerminalTest, DrawsWindowsOverThePainterAndSendsOnlyChanges) {
  FakeTree tree;
  auto f = Win(os2::present::Kind::kFrame, "Grüße", 80, 200, 160, 64);
  f.frame_flags = FCF_TITLEBAR;
  f.active = true;
  tree.Add(f);
  std::atomic<int> counter{1};
  backend_->SetBackgroundPainter(
      [&](os2::tty::Canvas& c) { c.Put(24, 0, "status " + std::to_string(counter.load()), {}); });
  backend_->Attach(&tree);
  backend_->RedrawNow();
  EXPECT_TRUE(Saw("Grüße"));
  EXPECT_TRUE(Saw("status 1"));
  EXPECT_TRUE(Saw("┌"));

  Forget();
  counter.store(2);
  backend_->Invalidate();
  auto until = std::chrono::steady_clock::now() + kDeadline;
  // The first redraw started a pacing interval, so Flush returns false until the next one is due.
  while (!backend_->Flush() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(Saw("2"));
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(output_.find("Grüße"), std::string::npos) << "unchanged cells are not sent again";
  }
  // The tree is a local and the backend lives on until TearDown, so it has to be detached here.
  backend_->Attach(nullptr);
}

TEST_F(TtyTerminalTest, ChangesFromAnotherThreadAreDrawnWhileWaitingAndWakeEndsTheWait) {
  std::atomic<int> counter{0};
  backend_->SetBackgroundPainter(
      [&](os2::tty::Canvas& c) { c.Put(0, 0, "count=" + std::to_string(counter.load()), {}); });
  backend_->RedrawNow();
  ASSERT_TRUE(Saw("count=0"));
  Forget();
  std::atomic<bool> drawn{false};
  std::thread other([&] {
    counter.store(42);
    backend_->Invalidate();
    // Saw gives up at the deadline, so Wake follows in any case and the endless wait below ends
    // even when nothing was drawn.
    drawn.store(Saw("42"));  // only the changed cells are sent
    backend_->Wake();
  });
  InputEvent e;
  EXPECT_EQ(backend_->WaitInput(&e, -1), WaitResult::kTimeout);
  other.join();
  EXPECT_TRUE(drawn.load()) << "drawn by the waiting thread before the wake";
}

TEST_F(TtyTerminalTest, WaitingEndsWhenTheTerminalHangsUp) {
  Type("z");
  EXPECT_EQ(Next().ch, 'z');
  // The reader is joined before the close, so it can't use the descriptor afterwards; setting -1
  // keeps TearDown from closing it again.
  stop_.store(true);
  reader_.join();
  ::close(master_);  // the terminal goes away
  master_ = -1;
  InputEvent e;
  EXPECT_EQ(backend_->WaitInput(&e, -1), WaitResult::kClosed);
  EXPECT_EQ(backend_->WaitInput(&e, 100), WaitResult::kClosed);
  backend_->Stop();
}

TEST_F(TtyTerminalTest, RestoreAndStopGiveTheTerminalBack) {
  // Terminal settings belong to the device, not to a descriptor, so this second one shows what the
  // backend set. It also stays usable after Stop.
  int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(fd, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ISIG | ECHO), 0u) << "raw while started";
  EXPECT_EQ(raw.c_iflag & IXON, 0u);
  EXPECT_GE(backend_->InputFd(), 0);

  Forget();
  backend_->RestoreTerminal();
  EXPECT_TRUE(Saw("\x1b[?1049l")) << "left the alternate screen";
  termios restored{};
  ASSERT_EQ(::tcgetattr(fd, &restored), 0);
  EXPECT_NE(restored.c_lflag & ICANON, 0u);
  EXPECT_NE(restored.c_lflag & ISIG, 0u);

  backend_->Stop();
  backend_->Stop();
  EXPECT_FALSE(backend_->started());
  EXPECT_EQ(backend_->InputFd(), -1);
  backend_->RestoreTerminal();  // nothing to do any more
  ASSERT_EQ(::tcgetattr(fd, &restored), 0);
  EXPECT_NE(restored.c_lflag & ICANON, 0u);
  ::close(fd);
}

}  // namespace
}  // namespace tty_test
