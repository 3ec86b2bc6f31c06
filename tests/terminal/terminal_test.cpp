// terminal_test.cpp - the interactive terminal as a user meets it: in tmux, with keys, against
// the built-in device and programs run as the remote side.
#include <cstdlib>

#include "terminal_fixture.h"

namespace terminaltest {
namespace {

TEST_F(TerminalTest, OptionsDialogStoresTheNewDelay) {
  TmuxSession tmux(Command(""));
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "o"});
  ASSERT_TRUE(tmux.WaitFor("ASCII Upload Options")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("[x] Show Echo"), std::string::npos) << screen;
  EXPECT_NE(screen.find("020"), std::string::npos) << screen;
  int title = RowOf(screen, "ASCII Upload Options");
  EXPECT_GE(title, 8) << "centred, not at the top:\n" << screen;
  EXPECT_LE(title, 14) << screen;

  tmux.Keys({"Tab", "Tab", "Tab"});  // OK -> Cancel -> Show Echo -> the delay field
  tmux.Literal("5");
  ASSERT_TRUE(tmux.WaitFor("Delay   5 ")) << tmux.Screen();
  tmux.Keys({"Tab", "Enter"});  // on to OK, press it
  ASSERT_TRUE(tmux.WaitUntil(
      [](const std::string& s) { return s.find("ASCII Upload Options") == std::string::npos; }));
  EXPECT_NE(Profile().find("= 05 00 00 00 01 00 00 00"), std::string::npos) << Profile();

  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  // The terminal is usable again: line editing and echo are back on.
  EXPECT_TRUE(tmux.WaitForInHistory("EXIT=0\nicanon\necho")) << tmux.ScreenWithHistory();
}

// --set in the terminal changes the plug-in's settings for this session only: the options
// dialog shows them, the profile never gets them; a label the dialog lacks ends the run.
TEST_F(TerminalTest, SetChangesTheSessionsSettingsAndStoresNothing) {
  {
    TmuxSession tmux(Command("--pip ASCII --set Delay=7"));
    ASSERT_TRUE(tmux.WaitFor("for this session, not stored: Delay=7")) << tmux.Screen();
    tmux.Keys({"C-a", "o"});
    ASSERT_TRUE(tmux.WaitFor("ASCII Upload Options")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("007"), std::string::npos) << tmux.Screen();
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitUntil(
        [](const std::string& s) { return s.find("ASCII Upload Options") == std::string::npos; }));
    tmux.Keys({"C-a", "q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  }
  EXPECT_FALSE(Exists("user.ini")) << Profile();
  TmuxSession tmux(Command("--pip ASCII --set Speed=7"));
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=1")) << tmux.ScreenWithHistory();
  EXPECT_NE(tmux.ScreenWithHistory().find("Speed"), std::string::npos) << tmux.ScreenWithHistory();
  EXPECT_FALSE(Exists("user.ini")) << Profile();
}

TEST_F(TerminalTest, UploadShowsEchoUnderTheTransferWindowAndEscCancels) {
  std::ofstream(dir_ + "/up.txt") << std::string(400, 'z') << "\n";
  TmuxSession tmux(Command(""));
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "s"});
  ASSERT_TRUE(tmux.WaitFor("File to send")) << tmux.Screen();
  tmux.Literal("up.txt");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Ascii Transfer")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("zzzzzzzzzz")) << "the built-in device's echo:\n" << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("up.txt"), std::string::npos);
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("upload cancelled after")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Ascii Transfer"), std::string::npos) << tmux.Screen();

  tmux.Keys({"C-a", "h"});
  ASSERT_TRUE(tmux.WaitFor("Hello!")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(
      tmux.WaitUntil([](const std::string& s) { return s.find("Hello!") == std::string::npos; }));
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

// A pause after a byte never holds Esc back: with a minute's delay (stored by hand, as the
// options dialog takes three digits) the upload is cancelled long before the next byte.
TEST_F(TerminalTest, EscCancelsAnUploadInTheMiddleOfALongPause) {
  std::ofstream(dir_ + "/user.ini") << "[Mirravane PIPs]\n"
                                    << "Ascii by T.Wendlow = 60 ea 00 00 01 00 00 00 00 00 00 00\n";
  std::ofstream(dir_ + "/up.txt") << "abc\n";
  TmuxSession tmux(Command("--pip ASCII"));
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "s"});
  ASSERT_TRUE(tmux.WaitFor("File to send")) << tmux.Screen();
  tmux.Literal("up.txt");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Ascii Transfer")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("upload cancelled after")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, TheRemotesUploadSequenceOpensTheFileDialog) {
  TmuxSession tmux(Command("--line \"exec:sleep 1; printf 'ready\\376\\377UP'; cat\""));
  ASSERT_TRUE(tmux.WaitFor("File to send")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("ready"), std::string::npos);
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor("no file sent")) << tmux.Screen();
  tmux.Literal("typed");
  ASSERT_TRUE(tmux.WaitFor("typed")) << "keys go to the remote, which echoes them";
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

// The line plug-in stops when no echo comes and shows why; meanwhile the status line says
// the upload stopped, with its final count, not a running rate and a time left.
TEST_F(TerminalTest, WhileAStopsReasonIsShownTheStatusLineSaysStopped) {
  std::ofstream(dir_ + "/up.txt") << "hello world\n";
  ASSERT_EQ(std::system(("cd " + dir_ + " && " + Environment() + MIRRAVANE_BIN_DIR +
                         "/mirravane --pip Line setup --set 'Wait for echo=on'" +
                         " --set 'Time limit of each wait=300' --set 'When a wait runs out=Stop'")
                            .c_str()),
            0);
  TmuxSession tmux(Command("--pip Line 'exec-raw:sleep 100'"), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "s"});
  ASSERT_TRUE(tmux.WaitFor("File to send")) << tmux.Screen();
  tmux.Literal("up.txt");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("within 300 ms")) << tmux.Screen();
  std::string status = StatusLine(tmux.Screen());
  EXPECT_EQ(status.rfind("stopped after 1/12 bytes", 0), 0u) << status;
  EXPECT_EQ(status.find("B/s"), std::string::npos) << status;
  EXPECT_EQ(status.find("ETA"), std::string::npos) << status;
  // Once the box is gone the status line keeps the reason for a while.
  tmux.Keys({"Enter"});
  EXPECT_TRUE(tmux.WaitUntil([](const std::string& s) {
    return s.find("within 300 ms \u2502") == std::string::npos;
  })) << tmux.Screen();
  EXPECT_NE(StatusLine(tmux.Screen()).find("no echo of 'h' within 300 ms"), std::string::npos)
      << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

}  // namespace
}  // namespace terminaltest
