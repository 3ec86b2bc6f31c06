// keys_test.cpp - the command keys as a user types them: with Ctrl still held, from inside a
// dialog, Ctrl-C as a key for the remote, and the remote's automatic-upload sequence.
#include <string>

#include "terminal_fixture.h"

namespace terminaltest {
namespace {

bool Gone(TmuxSession& tmux, const std::string& text) {
  return tmux.WaitUntil([&](const std::string& s) { return s.find(text) == std::string::npos; });
}

TEST_F(TerminalTest, CommandsWorkWithCtrlHeldAndCtrlKeysGoToTheRemote) {
  std::string remote = Script("remote.sh", "cat > got\n");
  TmuxSession tmux(Command("--line exec-raw:" + remote), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "C-s"});
  ASSERT_TRUE(tmux.WaitFor("File to send")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("no file sent")) << tmux.Screen();
  tmux.Keys({"C-a", "C-a", "C-c", "C-z"});
  tmux.Literal("x");
  EXPECT_TRUE(WaitForFile("got", "\x01\x03\x1ax"))
      << "Ctrl-A twice, Ctrl-C and Ctrl-Z reach the remote as bytes, and the terminal runs on: "
      << testing::PrintToString(Read("got"));
  tmux.Keys({"C-a", "C-x"});
  ASSERT_TRUE(tmux.WaitFor("hex view of what arrives")) << tmux.Screen();
  tmux.Keys({"C-a", "C-q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0\nicanon\necho")) << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, CtrlAQQuitsFromEveryKindOfWindow) {
  std::ofstream(dir_ + "/up.txt") << std::string(2000, 'u');
  struct Case {
    const char* name;
    std::vector<std::string> open;
    const char* shows;
  } cases[] = {
      {"options dialog", {"C-a", "o"}, "ASCII Upload Options"},
      {"file dialog", {"C-a", "s"}, "File to send"},
      {"message box", {"C-a", "i"}, "Scrollback:"},
      {"transfer window", {"C-a", "s", "u", "p", ".", "t", "x", "t", "Enter"}, "Ascii Transfer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession tmux(Command(""), 80, 24);
    ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
    tmux.Keys(c.open);
    ASSERT_TRUE(tmux.WaitFor(c.shows)) << tmux.Screen();
    tmux.Keys({"C-a"});
    ASSERT_TRUE(tmux.WaitFor("Ctrl-A: e echo  x hex  q quit  (a dialog is open)")) << tmux.Screen();
    tmux.Keys({"q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0\nicanon\necho")) << tmux.ScreenWithHistory();
  }
}

// While a window has the keyboard, Ctrl-C is its Cancel, not a byte for the remote.
TEST_F(TerminalTest, CtrlCCancelsEveryKindOfWindowAndNothingReachesTheRemote) {
  std::ofstream(dir_ + "/up.txt") << std::string(2000, 'u');
  std::string remote = Script("remote.sh", "cat > got\n");
  struct Case {
    const char* name;
    std::vector<std::string> open;
    const char* shows;
    const char* after;  // on the screen once cancelled
  } cases[] = {
      {"options dialog", {"C-a", "o"}, "ASCII Upload Options", "Ctrl-A ? help"},
      {"file dialog", {"C-a", "s"}, "File to send", "no file sent"},
      {"message box", {"C-a", "i"}, "Scrollback:", "Ctrl-A ? help"},
      {"transfer window",
       {"C-a", "s", "u", "p", ".", "t", "x", "t", "Enter"},
       "Ascii Transfer",
       "upload cancelled after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession tmux(Command("--line exec-raw:" + remote), 80, 24);
    ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
    tmux.Keys(c.open);
    ASSERT_TRUE(tmux.WaitFor(c.shows)) << tmux.Screen();
    tmux.Keys({"C-c"});
    EXPECT_TRUE(Gone(tmux, c.shows)) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor(c.after)) << tmux.Screen();
    tmux.Literal("z");  // the terminal has the keys again
    EXPECT_TRUE(tmux.WaitUntil([&](const std::string&) {
      std::string got = Read("got");
      return !got.empty() && got.back() == 'z';
    })) << testing::PrintToString(Read("got"));
    EXPECT_EQ(Read("got").find('\x03'), std::string::npos) << testing::PrintToString(Read("got"));
    tmux.Keys({"C-a", "q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  }
}

// The batch commands' dialogs on the terminal take Ctrl-C as their Cancel too, and end as
// a cancel there does: setup says it stored nothing, send that no file was chosen.
TEST_F(TerminalTest, CtrlCCancelsTheDialogsOfTheBatchCommands) {
  struct Case {
    const char* args;
    const char* shows;
    const char* ends;
  } cases[] = {
      {"setup", "ASCII Upload Options", "mirravane: setup cancelled; nothing stored\nEXIT=1"},
      {"send", "File to send", "mirravane: no file chosen\nEXIT=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TmuxSession tmux(Command(c.args), 80, 24);
    ASSERT_TRUE(tmux.WaitFor(c.shows)) << tmux.Screen();
    tmux.Keys({"C-c"});
    EXPECT_TRUE(tmux.WaitForInHistory(c.ends)) << tmux.ScreenWithHistory();
    EXPECT_FALSE(Exists("user.ini")) << Profile();
  }
}

// The remote sends the sequence; while its dialog is open it sends it three more times
// (those must not start another upload), then once more when the test says so.
TEST_F(TerminalTest, OnlyTheSequenceSeenAfterTheDialogClosedStartsAnotherUpload) {
  std::string remote = Script("remote.sh",
                              "printf 'first\\376\\377UP\\r\\n'\n"
                              "while [ ! -e a ]; do sleep 0.05; done\n"
                              "printf '\\376\\377UP\\376\\377UP\\376\\377UP\\r\\n'; touch sent\n"
                              "while [ ! -e b ]; do sleep 0.05; done\n"
                              "printf 'again\\376\\377UP\\r\\n'\ncat\n");
  TmuxSession tmux(Command("--line exec:" + remote), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("File to send")) << tmux.Screen();
  Touch("a");
  ASSERT_TRUE(WaitForExists("sent"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the line's buffer
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("no file sent (the remote asked for one)")) << tmux.Screen();
  // What came during the dialog is on the screen, and no dialog opened for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(tmux.Screen().find("File to send"), std::string::npos) << tmux.Screen();
  std::vector<std::string> rows = Rows(tmux.Screen());
  EXPECT_NE(rows[1].find("UP"), std::string::npos) << tmux.Screen();
  Touch("b");
  ASSERT_TRUE(tmux.WaitFor("File to send")) << "seen again after the dialog:\n" << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(Gone(tmux, "File to send")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

}  // namespace
}  // namespace terminaltest
