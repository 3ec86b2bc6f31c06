// terminal_waits_test.cpp - waits as a person at a real terminal (tmux) meets them: an upload
// into a remote that reads nothing still answers Esc and Cancel, keys typed meanwhile never
// reach the shell after a signal, and `send` shows its progress under the echo on the terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tmux_session.h"

namespace hosttest {
namespace {

using terminaltest::TmuxSession;

class TerminalWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-waits-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Sets delay and echo through the options dialog, as a script answers it.
  void Settings(int delay, bool echo) {
    std::ofstream(dir_ + "/steps.txt")
        << "expect-window \"ASCII Upload Options\"\nclear 202\ntype 202 \"" << delay << "\"\n"
        << (echo ? "" : "toggle 201\n") << "press 1\n";
    ASSERT_EQ(std::system((Env() + Program() + " setup --script " + dir_ + "/steps.txt").c_str()),
              0);
  }
  std::string Env() const { return "cd " + dir_ + " && USER_INI=" + dir_ + "/user.ini "; }
  static std::string Program() { return std::string(MIRRAVANE_BIN_DIR) + "/mirravane"; }
  // The program in the pane with its pid in a file; then the shell reads one line, so keys the
  // program left unread would show as READ=[...].
  std::string Command(const std::string& args) const {
    return Env() + "sh -c 'echo $$ > " + dir_ + "/pid; exec \"$0\" \"$@\"' " + Program() + " " +
           args + "; echo EXIT=$?; read line; echo \"READ=[$line]\"; sleep 30";
  }
  int Pid() const {
    int pid = 0;
    std::ifstream(dir_ + "/pid") >> pid;
    return pid;
  }

  std::string dir_;
};

TEST_F(TerminalWaits, AnUploadIntoARemoteThatReadsNothingAnswersEscAndASignalLeavesNoKeys) {
  Settings(0, false);
  std::ofstream(dir_ + "/big.txt") << std::string(4 << 20, 'b');
  // Raw, so the pty holds what is written: a cooked pty throws away a line longer than its
  // buffer, and the upload would end at once.
  TmuxSession tmux(Command("--line 'exec-raw:sleep 60'"));
  ASSERT_TRUE(tmux.WaitFor("? for help")) << tmux.Screen();
  for (const char* key : {"Escape", "Enter"}) {  // Esc cancels; Enter presses the focused Cancel
    SCOPED_TRACE(key);
    tmux.Keys({"C-a", "s"});
    ASSERT_TRUE(tmux.WaitFor("File to send")) << tmux.Screen();
    tmux.Literal("big.txt");
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Ascii Transfer")) << tmux.Screen();
    // The remote has taken what the pty holds and reads no more: the upload waits on the line.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    tmux.Keys({key});
    EXPECT_TRUE(tmux.WaitFor("upload cancelled after")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitUntil([](const std::string& s) {
      return s.find("Ascii Transfer") == std::string::npos;
    })) << tmux.Screen();
  }
  // Once more, and this time keys typed while it waits, then a signal ends the program.
  tmux.Keys({"C-a", "s"});
  ASSERT_TRUE(tmux.WaitFor("File to send")) << tmux.Screen();
  tmux.Literal("big.txt");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Ascii Transfer")) << tmux.Screen();
  tmux.Literal("echo SPILLED");
  ASSERT_GT(Pid(), 0);
  ASSERT_EQ(kill(Pid(), SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=143")) << tmux.ScreenWithHistory();
  tmux.Keys({"Enter"});
  EXPECT_TRUE(tmux.WaitForInHistory("READ=[]")) << tmux.ScreenWithHistory();
  EXPECT_EQ(tmux.ScreenWithHistory().find("SPILLED"), std::string::npos)
      << "typed keys never reach the shell\n"
      << tmux.ScreenWithHistory();
}

TEST_F(TerminalWaits, SendShowsItsProgressUnderTheEchoAndEndsOnALineOfItsOwn) {
  Settings(100, true);
  std::ofstream(dir_ + "/small.txt") << "one\ntwo\nthird no newline";
  TmuxSession tmux(Command("send small.txt"));
  ASSERT_TRUE(tmux.WaitFor("small.txt  ")) << tmux.Screen();
  EXPECT_TRUE(tmux.WaitFor("/24 bytes")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("two\nthird no newline\nmirravane: sent 24 bytes of small.txt\nEXIT=0"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("B/s"), std::string::npos) << "the progress line is gone\n" << screen;
}

TEST_F(TerminalWaits, QuietShowsNeitherProgressNorEcho) {
  Settings(100, true);
  std::ofstream(dir_ + "/small.txt") << "one\ntwo\n";
  TmuxSession tmux(Command("--quiet send small.txt"));
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("mirravane: sent 8 bytes of small.txt\nEXIT=0"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("one"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("bytes  "), std::string::npos) << screen;
}

}  // namespace
}  // namespace hosttest
