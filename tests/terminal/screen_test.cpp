// screen_test.cpp - the remote's screen as a user keeps and reads it: scrollback, hex view,
// maps and local echo, in tmux against programs run as the remote side.
#include <string>

#include "terminal_fixture.h"

namespace terminaltest {
namespace {

// seq's 30,000 lines end in a bare LF; lfcrlf makes each a new line. Then the script waits
// for the file "go" before it sends one more line, so that line arrives while the test views
// the scrollback.
TEST_F(TerminalTest, ScrollbackKeepsTheNewestTenThousandLinesAndTheViewHoldsStill) {
  std::string remote = Script(
      "remote.sh", "seq 1 30000\nwhile [ ! -e go ]; do sleep 0.05; done\necho arrived\ncat\n");
  TmuxSession tmux(Command("--imap lfcrlf --line exec:" + remote), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("\n30000\n")) << tmux.Screen();

  // The store's own count, through the real program: the ring is full and no larger.
  tmux.Keys({"C-a", "i"});
  ASSERT_TRUE(tmux.WaitFor("Scrollback: 10000 of 10000 lines kept")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitUntil(
      [](const std::string& s) { return s.find("lines kept") == std::string::npos; }));

  // 23 rows show 29979..30000 and the cursor's empty row, so 1..29978 scrolled off and the
  // newest 10,000 of them, 19979..29978, are kept.
  tmux.Keys({"C-a", "["});
  ASSERT_TRUE(tmux.WaitFor("scrollback 10001-10023 of 10023, Esc leaves")) << tmux.Screen();
  tmux.Keys({"Home"});
  ASSERT_TRUE(tmux.WaitFor("scrollback 1-23 of 10023")) << tmux.Screen();
  std::vector<std::string> rows = Rows(tmux.Screen());
  EXPECT_EQ(rows[0], "19979");
  EXPECT_EQ(rows[22], "20001");
  tmux.Keys({"PageDown"});
  ASSERT_TRUE(tmux.WaitFor("scrollback 23-45 of 10023")) << tmux.Screen();
  EXPECT_EQ(Rows(tmux.Screen())[0], "20001");

  // A line arrives: the oldest kept goes, the view stays on the lines it shows.
  Touch("go");
  ASSERT_TRUE(tmux.WaitFor("scrollback 22-44 of 10023")) << tmux.Screen();
  EXPECT_EQ(Rows(tmux.Screen())[0], "20001");
  EXPECT_EQ(tmux.Screen().find("arrived"), std::string::npos);
  tmux.Keys({"q"});
  ASSERT_TRUE(tmux.WaitFor("arrived")) << "shown once the view is left:\n" << tmux.Screen();
  rows = Rows(tmux.Screen());
  EXPECT_EQ(rows[20], "30000");
  EXPECT_EQ(rows[21], "arrived");

  // Shift-PgUp enters a page up.
  tmux.Keys({"S-PageUp"});
  ASSERT_TRUE(tmux.WaitFor("scrollback 9979-10001 of 10023")) << StatusLine(tmux.Screen());
  tmux.Keys({"Escape"});
  auto live = [](const std::string& s) { return StatusLine(s).rfind("scrollback", 0) != 0; };
  ASSERT_TRUE(tmux.WaitUntil(live)) << tmux.Screen();

  // The wheel (as the pane's terminal reports it: buttons 4 and 5) enters three lines up,
  // and turned down to the newest lines leaves the view.
  const std::string wheel_up = "\x1b[M`**", wheel_down = "\x1b[Ma**";
  tmux.Literal(wheel_up);
  ASSERT_TRUE(tmux.WaitFor("scrollback 9998-10020 of 10023")) << StatusLine(tmux.Screen());
  tmux.Literal(wheel_up);
  ASSERT_TRUE(tmux.WaitFor("scrollback 9995-10017 of 10023")) << StatusLine(tmux.Screen());
  tmux.Literal(wheel_down);
  ASSERT_TRUE(tmux.WaitFor("scrollback 9998-10020 of 10023")) << StatusLine(tmux.Screen());
  tmux.Literal(wheel_down);
  ASSERT_TRUE(tmux.WaitUntil(live)) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

// In the scrollback view the command keys still work, and any key the view does not take
// leaves it, as xterm does, and goes to the remote as typed.
TEST_F(TerminalTest, InTheScrollbackViewCommandsWorkAndOtherKeysLeaveAndAreSent) {
  std::string remote = Script("remote.sh", "seq 1 100; exec cat > got\n");
  TmuxSession tmux(Command("--line exec-raw:" + remote), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("100")) << tmux.Screen();
  auto in_view = [](const std::string& s) {
    return StatusLine(s).find("scrollback ") != std::string::npos;
  };
  tmux.Keys({"C-a", "["});
  ASSERT_TRUE(tmux.WaitUntil(in_view)) << tmux.Screen();
  tmux.Keys({"Up"});  // a key of the view: it stays
  ASSERT_TRUE(tmux.WaitUntil(in_view)) << tmux.Screen();
  tmux.Literal("z");
  EXPECT_TRUE(WaitForFile("got", "z")) << testing::PrintToString(Read("got"));
  EXPECT_TRUE(tmux.WaitUntil([&](const std::string& s) { return !in_view(s); })) << tmux.Screen();
  tmux.Keys({"C-a", "["});
  ASSERT_TRUE(tmux.WaitUntil(in_view)) << tmux.Screen();
  tmux.Keys({"C-a", "?"});
  EXPECT_TRUE(tmux.WaitFor("this help")) << tmux.Screen();
  tmux.Keys({"Escape"});
  tmux.Keys({"C-a", "["});
  ASSERT_TRUE(tmux.WaitUntil(in_view)) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  EXPECT_EQ(Read("got"), "z") << "no command key reached the remote";
}

TEST_F(TerminalTest, HexViewShowsWhatArrivesAndTheScreenKeepsUpMeanwhile) {
  std::string remote = Script("remote.sh",
                              "printf 'AB\\001\\r\\n'\nwhile [ ! -e go ]; do sleep 0.05; done\n"
                              "printf 'later\\r\\n'\ncat\n");
  TmuxSession tmux(Command("--line exec-raw:" + remote), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("AB")) << tmux.Screen();
  tmux.Keys({"C-a", "x"});
  ASSERT_TRUE(tmux.WaitFor("00000000  41 42 01 0d 0a")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("|AB...           |"), std::string::npos) << tmux.Screen();
  Touch("go");
  ASSERT_TRUE(tmux.WaitFor("00000000  41 42 01 0d 0a 6c 61 74  65 72 0d 0a")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("|AB...later..    |"), std::string::npos) << tmux.Screen();
  tmux.Keys({"C-a", "x"});
  ASSERT_TRUE(tmux.WaitFor("\nlater\n")) << "the screen was fed meanwhile:\n" << tmux.Screen();
  EXPECT_EQ(Rows(tmux.Screen())[0], "AB") << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

// What the remote gets for Enter and Backspace: each key is written to the file as it came.
// For what is typed crlf means a CR goes out as CR LF, as crcrlf does.
TEST_F(TerminalTest, EnterAndBackspaceAsTheOutputMapSays) {
  struct Case {
    const char* omap;
    std::string got;  // after typing "a", Enter, Backspace
  } cases[] = {
      {"", "a\r\x7f"},
      {"--omap crcrlf", "a\r\n\x7f"},
      {"--omap crlf", "a\r\n\x7f"},
      {"--omap crcrlf,delbs", "a\r\n\x08"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.omap);
    std::filesystem::remove(dir_ + "/got");
    std::string remote = Script("remote.sh", "cat > got\n");
    TmuxSession tmux(Command(std::string(c.omap) + " --line exec-raw:" + remote), 80, 24);
    ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
    tmux.Literal("a");
    tmux.Keys({"Enter", "BSpace"});
    EXPECT_TRUE(WaitForFile("got", c.got)) << "got " << testing::PrintToString(Read("got"));
    tmux.Keys({"C-a", "q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  }
}

TEST_F(TerminalTest, LocalEchoShowsWhatIsTypedAndCtrlAETogglesIt) {
  std::string remote = Script("remote.sh", "cat > got\n");  // a remote that echoes nothing
  TmuxSession tmux(Command("--echo --line exec-raw:" + remote), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Literal("hello");
  tmux.Keys({"Enter"});
  tmux.Literal("world");
  ASSERT_TRUE(tmux.WaitFor("hello\nworld")) << "Enter echoes as a new line:\n" << tmux.Screen();
  EXPECT_TRUE(WaitForFile("got", "hello\rworld")) << "the line gets CR, unmapped";
  tmux.Keys({"C-a", "e"});
  ASSERT_TRUE(tmux.WaitFor("local echo off")) << tmux.Screen();
  tmux.Literal("!");
  EXPECT_TRUE(WaitForFile("got", "hello\rworld!"));
  EXPECT_EQ(Rows(tmux.Screen())[1], "world") << "not echoed once off";
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

}  // namespace
}  // namespace terminaltest
