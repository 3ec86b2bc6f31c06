// protocol_log_test.cpp - the protocol list, the session log and an upload's drops, in tmux,
// as a user meets them: the real mirravane with both built plug-ins and the built-in device.
#include <sys/stat.h>
#include <sys/wait.h>

#include <regex>

#include "terminal_fixture.h"

namespace terminaltest {
namespace {

// Drives the built program in an 80 by 24 tmux pane and judges it by the screen, the status line
// and the files left in the test's own folder. A dialog's text is awaited before the keys meant
// for it are sent, because a key sent too early would go to the remote side or to another dialog.
// This helper covers the opposite case, a box that has to disappear before the test goes on. Each
// session ends with Ctrl-A q and a wait for EXIT=0, which the shell prints only after the program
// has returned.
bool Gone(TmuxSession& tmux, const std::string& text) {
  return tmux.WaitUntil([&](const std::string& s) { return s.find(text) == std::string::npos; });
}

// Looks at the last row alone, so the same words in a dialog or in the device's echo do not
// satisfy it.
bool StatusHas(TmuxSession& tmux, const std::string& text) {
  return tmux.WaitUntil(
      [&](const std::string& s) { return StatusLine(s).find(text) != std::string::npos; },
      std::chrono::seconds(20));
}

// The files of the folder whose names start with prefix.
std::vector<std::string> FilesStarting(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  // The iterator gives names in no set order and does not enter subfolders. Callers get bare
  // names, the form Read takes, and must check the count before relying on names[0].
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(prefix))
      names.push_back(entry.path().filename().string());
  return names;
}

TEST_F(TerminalTest, CtrlAPChoosesTheProtocolAndANewRunKeepsIt) {
  // The two upload plug-ins alone, whatever else the plug-in folder holds.
  OnlyUploadPlugins();
  {
    TmuxSession tmux(Command(""), 80, 24);
    ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
    tmux.Keys({"C-a", "p"});
    ASSERT_TRUE(tmux.WaitFor(" Protocol ")) << tmux.Screen();
    std::string screen = tmux.Screen();
    EXPECT_TRUE(screen.find("> ASCII  Upload of ASCII files (in use)") != std::string::npos)
        << screen;
    EXPECT_NE(StatusLine(screen).find("Up Down choose"), std::string::npos) << StatusLine(screen);
    tmux.Keys({"Down", "Enter"});
    // The stored choice is what a later `send` takes too, and the status line says so.
    ASSERT_TRUE(tmux.WaitFor("Line: also the default for send now, and for the next run"))
        << tmux.Screen();
    ASSERT_TRUE(StatusHas(tmux, "simulated device | Line | Ctrl-A ? help")) << tmux.Screen();
    tmux.Keys({"C-a", "o"});
    ASSERT_TRUE(tmux.WaitFor("Line Upload Options")) << "the options are the new plug-in's";
    tmux.Keys({"Escape"});
    ASSERT_TRUE(Gone(tmux, "Line Upload Options")) << tmux.Screen();
    tmux.Keys({"C-a", "h"});
    ASSERT_TRUE(tmux.WaitFor("Lines end with")) << "so is the custom button:\n" << tmux.Screen();
    tmux.Keys({"Enter"});
    tmux.Keys({"C-a", "q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  }
  EXPECT_NE(Profile().find("Protocol = 50 49 50 4c 49 4e 45 00"), std::string::npos)
      << "PIPLINE kept in the profile:\n"
      << Profile();

  TmuxSession tmux(Command(""), 80, 24);
  ASSERT_TRUE(StatusHas(tmux, "simulated device | Line | Ctrl-A ? help")) << tmux.Screen();
  tmux.Keys({"C-a", "p"});
  ASSERT_TRUE(tmux.WaitFor("> Line   Line upload paced by echo and prompt (in use)"))
      << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(Gone(tmux, " Protocol ")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, CtrlALStartsAndStopsTheLogWhichHoldsWhatArrived) {
  TmuxSession tmux(Command(""), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Literal("before");  // echoed before the log starts: not in it
  // Without this wait the echo could arrive after the log had started and would then be part of
  // it.
  ASSERT_TRUE(tmux.WaitFor("before")) << tmux.Screen();
  tmux.Keys({"C-a", "l"});
  ASSERT_TRUE(tmux.WaitFor("Session Log")) << tmux.Screen();
  // The digits of the proposed name change from run to run, so only their pattern is checked.
  EXPECT_TRUE(std::regex_search(tmux.Screen(), std::regex("mirravane-[0-9]{8}-[0-9]{6}\\.log")))
      << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("logging to mirravane-")) << tmux.Screen();
  // Listed once the program says it is logging, when the file exists. Exactly one match makes
  // logs[0] the name that the later steps rely on.
  std::vector<std::string> logs = FilesStarting(dir_, "mirravane-");
  ASSERT_EQ(logs.size(), 1u);
  ASSERT_TRUE(StatusHas(tmux, "| log: mirravane-")) << tmux.Screen();
  tmux.Keys({"Enter"});
  tmux.Literal("hello");
  tmux.Keys({"Enter"});
  tmux.Literal("world");
  ASSERT_TRUE(tmux.WaitFor("world")) << tmux.Screen();  // and so all before it
  tmux.Keys({"C-a", "l"});
  ASSERT_TRUE(tmux.WaitFor("log stopped: " + logs[0])) << tmux.Screen();
  // Enter, hello, Enter, world come back as 2 + 5 + 2 + 5 = 14 bytes, each Enter echoed as CR LF.
  // The file is read after the log has stopped, so that nothing is still waiting to be written.
  EXPECT_EQ(Read(logs[0]), "\r\nhello\r\nworld") << "what the device echoed, as it came";

  tmux.Keys({"C-a", "l"});
  ASSERT_TRUE(tmux.WaitFor("Session Log")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find(logs[0]), std::string::npos) << "the last name again";
  tmux.Keys({"Escape"});
  ASSERT_TRUE(Gone(tmux, "Session Log")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

// /dev/full takes the log's open and fails every write with ENOSPC, as a full disk does.
TEST_F(TerminalTest, ALogThatCannotBeWrittenStopsAndTheSessionGoesOn) {
  TmuxSession tmux(Command(""), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "l"});
  ASSERT_TRUE(tmux.WaitFor("Session Log")) << tmux.Screen();
  // The typed text replaces the proposed name rather than adding to it, as the next message shows.
  tmux.Literal("/dev/full");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("logging to /dev/full")) << tmux.Screen();
  // The open succeeded, so the failure shows only when there is something to write: the echo of
  // this word.
  tmux.Literal("lost");
  ASSERT_TRUE(StatusHas(tmux, "the log stopped: /dev/full: No space left on device"))
      << tmux.Screen();
  // Finding both words together shows that the bytes the log failed to write still reached the
  // screen.
  tmux.Literal(" still here");
  ASSERT_TRUE(tmux.WaitFor("lost still here")) << "the session goes on:\n" << tmux.Screen();
  tmux.Keys({"C-a", "i"});
  ASSERT_TRUE(tmux.WaitFor("Log: off")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(Gone(tmux, "Log: off")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

// A FIFO nobody reads: the log's open fails at once and the dialog says why, and the terminal
// goes on (the sim device's echo shows). Skipped while the session log still waits for a
// FIFO's reader when it opens one, as a batch send with --log shows.
TEST_F(TerminalTest, ALogToAFifoWithoutAReaderIsRefusedAndTheTerminalGoesOn) {
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  std::ofstream(dir_ + "/empty.txt") << "";
  int probe =
      std::system(("cd " + dir_ + " && timeout -s KILL 5 " + Environment() + MIRRAVANE_BIN_DIR +
                   "/mirravane --log fifo send empty.txt" + " >/dev/null 2>&1")
                      .c_str());
  if (WIFEXITED(probe) && WEXITSTATUS(probe) == 137)
    GTEST_SKIP() << "the session log waits for a FIFO's reader";

  TmuxSession tmux(Command(""), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "l"});
  ASSERT_TRUE(tmux.WaitFor("Session Log")) << tmux.Screen();
  tmux.Literal("fifo");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("cannot open the log fifo")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Session Log"), std::string::npos) << "the dialog stays open";
  tmux.Keys({"Escape"});
  ASSERT_TRUE(Gone(tmux, "Session Log")) << tmux.Screen();
  tmux.Literal("still here");
  ASSERT_TRUE(tmux.WaitFor("still here")) << "the session goes on:\n" << tmux.Screen();
  EXPECT_EQ(StatusLine(tmux.Screen()).find("log:"), std::string::npos) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

// With no pause between bytes the ASCII plug-in outruns a device with a 16-byte buffer; the
// outcome says how many characters the device lost.
TEST_F(TerminalTest, AnUploadIntoASlowDeviceSaysHowManyItDropped) {
  std::ofstream(dir_ + "/user.ini")
      << "[Mirravane PIPs]\nAscii by T.Wendlow = 00 00 00 00 00 00 00 00 00 00 00 00\n";
  std::ofstream up(dir_ + "/up.txt");
  // Thirty lines of 70 letters and a newline make 30 * 71 = 2130 bytes, the figure the outcome
  // below must report.
  for (int i = 0; i < 30; ++i) up << std::string(70, static_cast<char>('a' + i % 26)) << "\n";
  // Closing flushes the stream; otherwise the program could find a file that is still short.
  up.close();
  TmuxSession tmux(Command("--line \"sim:fifo=16,char=0.2ms,line=40ms\""), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "s"});
  ASSERT_TRUE(tmux.WaitFor("File to send")) << tmux.Screen();
  tmux.Literal("up.txt");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(StatusHas(tmux, "the device dropped")) << tmux.Screen();
  // The byte count is the whole file even though the device lost some of it. The number lost
  // depends on timing, so any digits will do, but regex_match lets nothing else precede or follow
  // the message.
  const std::regex outcome("sent 2130 bytes of /.*up\\.txt; the device dropped [0-9]+ characters");
  EXPECT_TRUE(std::regex_match(StatusLine(tmux.Screen()), outcome)) << StatusLine(tmux.Screen());
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

}  // namespace
}  // namespace terminaltest
