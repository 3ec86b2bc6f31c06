// serial_keys_test.cpp - the keys and options serial users know from picocom and tio, in tmux:
// timestamps on the screen and not in the log, the speed steps seen on the device's termios,
// hex bytes and the init string seen on the device, the exits, and the last screen left in
// the terminal's scrollback after a quit.
//
// The device is a pty the test holds (its slave is the terminal's line, its master the
// device's side), or a small script run as an exec: line that waits for a file the test makes.
#include <termios.h>

#include <regex>

#include "pty_peer.h"
#include "terminal_fixture.h"

namespace terminaltest {
namespace {

using testsupport::Collector;
using testsupport::PtyPeer;

bool Has(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

// The multiline flag lets ^ and $ match at the start and end of each screen row, so a pattern can
// claim a whole row and not just a piece of one.
bool Matches(const std::string& screen, const std::string& pattern) {
  return std::regex_search(screen, std::regex(pattern, std::regex::multiline));
}

// The master's termios shows what the terminal set on the slave. A failed read gives B0, which
// none of the tests expect, so it fails the comparison instead of passing unnoticed.
speed_t DeviceSpeed(const PtyPeer& device) {
  termios t{};
  if (tcgetattr(device.master(), &t) != 0) return B0;
  return cfgetospeed(&t);
}

TEST_F(TerminalTest, TimestampsShowOnTheScreenInEachModeButNeverInTheLog) {
  // The long sleep keeps the remote alive, so the line does not end while the screen is still
  // being checked.
  Script("remote.sh",
         "printf 'first line\\n\\033[32mgreen\\033[0m\\n'\n"
         "while [ ! -e go ]; do sleep 0.05; done\n"
         "printf 'second line\\n'\nsleep 100\n");
  TmuxSession tmux(Command("--timestamps wall --log s.log exec:./remote.sh"), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("green")) << tmux.Screen();
  const std::string stamp = R"(\[\d\d:\d\d:\d\d\.\d\d\d\] )";
  EXPECT_TRUE(Matches(tmux.Screen(), "^" + stamp + "first line$")) << tmux.Screen();
  EXPECT_TRUE(Matches(tmux.Screen(), "^" + stamp + "green$")) << "the colour comes before it";

  tmux.Keys({"C-a", "n"});  // wall -> start
  ASSERT_TRUE(tmux.WaitFor("timestamps: time since start")) << tmux.Screen();
  // The file is made only after the notice, so the second line surely arrives in the new mode.
  Touch("go");
  ASSERT_TRUE(tmux.WaitFor("second line")) << tmux.Screen();
  // Hours and minutes are fixed at 00: the line must arrive within a minute of the start, and a
  // wall clock stamp, having no plus sign, cannot match.
  EXPECT_TRUE(Matches(tmux.Screen(), R"(^\[\+00:00:\d\d\.\d\d\d\] second line$)")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  // Read after EXIT=0, when the program has finished writing. The script prints bare LFs; the CR
  // before each comes from the pty the remote runs on.
  EXPECT_EQ(Read("s.log"), "first line\r\n\x1b[32mgreen\x1b[0m\r\nsecond line\r\n")
      << "the log keeps the bytes as received";
}

TEST_F(TerminalTest, TheSpeedKeysStepTheDeviceThroughTheStandardSpeeds) {
  PtyPeer device;
  ASSERT_TRUE(device.ok());
  TmuxSession tmux(Command("--line " + device.slave() + " -b 115200"), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "u"});
  ASSERT_TRUE(tmux.WaitFor("now 230400 8N1")) << tmux.Screen();
  EXPECT_EQ(DeviceSpeed(device), static_cast<speed_t>(B230400));
  // Two steps down from 230400: the first goes to 115200, the second to 57600. Waiting for 57600
  // shows that both forms of the key counted.
  tmux.Keys({"C-a", "v", "C-a", "C-v"});  // Ctrl may stay held
  ASSERT_TRUE(tmux.WaitFor("now 57600 8N1")) << tmux.Screen();
  EXPECT_EQ(DeviceSpeed(device), static_cast<speed_t>(B57600));
  ASSERT_TRUE(tmux.WaitUntil([&](const std::string& s) {
    return StatusLine(s).starts_with(device.slave() + " 57600 8N1");
  })) << StatusLine(tmux.Screen());
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, TheSpeedKeysSayWhatALineWithoutSpeedCannotDo) {
  TmuxSession tmux(Command("exec:cat"), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "u"});
  ASSERT_TRUE(tmux.WaitFor("the line has no speed (exec)")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, HexBytesTypedInTheDialogArriveAsTheyAre) {
  PtyPeer device;
  ASSERT_TRUE(device.ok());
  TmuxSession tmux(Command("--line " + device.slave() + " --omap crlf"), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  Collector got(device.master());
  tmux.Keys({"C-a", "w"});
  ASSERT_TRUE(tmux.WaitFor("Send Hex Bytes")) << tmux.Screen();
  // The first byte is good and the second is not. The final check on the device's bytes also
  // proves that 41 was not sent ahead of the error.
  tmux.Literal("41 4g");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("'4g' is not hex")) << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "Send Hex Bytes")) << "the dialog stays with what was typed";
  // One Backspace for each of the five characters of "41 4g", which empties the field.
  tmux.Keys({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  // Mixes the accepted forms: a 0x prefix, a comma, blanks, and 00ff run together, which counts as
  // two bytes. That makes five in all.
  tmux.Literal("0x1b,5b 0d 00ff");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("sent 5 bytes: 1b 5b 0d 00 ff")) << tmux.Screen();
  ASSERT_TRUE(got.WaitFor(5, 10000)) << got.got();
  // The length is given because the fourth byte is NUL, where a plain literal would end. Had crlf
  // been applied, 0d would have gone out as 0d 0a, six bytes in all.
  EXPECT_EQ(got.Finish(), std::string("\x1b[\r\0\xff", 5)) << "no output map on hex bytes";
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, TheInitStringArrivesAndExitQuitsOnceItWent) {
  PtyPeer device;
  ASSERT_TRUE(device.ok());
  // Collecting starts before the terminal does: the init string goes out without a key press, and
  // the program then quits by itself.
  Collector got(device.master());
  // The doubled backslashes reach the program as single ones inside the shell's quotes, so it is
  // the program that decodes them: ATZ, CR, 0x41 (A) and ESC, six bytes. A mapped CR would add an
  // LF and make seven.
  TmuxSession tmux(
      Command("--line " + device.slave() + " --initstring 'ATZ\\r\\x41\\e' --exit --omap crlf"), 80,
      24);
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  ASSERT_TRUE(got.WaitFor(6, 10000)) << got.got();
  EXPECT_EQ(got.Finish(), "ATZ\rA\x1b");
}

TEST_F(TerminalTest, ExitAfterEndsAnIdleSessionWithStatusZero) {
  Script("remote.sh", "printf 'ready\\n'\nsleep 100\n");
  TmuxSession tmux(Command("--exit-after 700 exec:./remote.sh"), 80, 24);
  // The remote sleeps for 100 seconds, so an exit within 20 can only come from the option, not
  // from the remote ending.
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0", std::chrono::seconds(20)))
      << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, TheLastScreenStaysInTheTerminalsScrollbackUnlessCleared) {
  Script("remote.sh", "printf 'left behind 1\\nleft behind 2\\n'\nsleep 100\n");
  {
    TmuxSession tmux(Command("exec:./remote.sh"), 80, 24);
    ASSERT_TRUE(tmux.WaitFor("left behind 2")) << tmux.Screen();
    tmux.Keys({"C-a", "q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
    std::string after = tmux.ScreenWithHistory();
    std::size_t one = after.find("left behind 1"), two = after.find("left behind 2");
    ASSERT_NE(one, std::string::npos) << after;
    EXPECT_LT(one, two);
    // EXIT=0 is printed after the program ends, so text above it was left there by the quit. If
    // the second line were missing, two would be npos and this would fail.
    EXPECT_LT(two, after.find("EXIT=0")) << after;
    EXPECT_FALSE(Has(after, "Ctrl-A ? for help")) << "the status line is no part of it";
  }
  {
    TmuxSession tmux(Command("--clear-on-quit exec:./remote.sh"), 80, 24);
    ASSERT_TRUE(tmux.WaitFor("left behind 2")) << tmux.Screen();
    tmux.Keys({"C-a", "q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
    EXPECT_FALSE(Has(tmux.ScreenWithHistory(), "left behind")) << tmux.ScreenWithHistory();
  }
}

TEST_F(TerminalTest, ClearAndInfoShowWhatSerialUsersLookFor) {
  Script("remote.sh", "printf 'abc\\ndef\\n'\nsleep 100\n");
  TmuxSession tmux(Command("exec:./remote.sh"), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("def")) << tmux.Screen();
  tmux.Keys({"C-a", "i"});
  // The script writes 8 bytes, and the pty turns each of the two LFs into CR LF, so 10 arrive.
  ASSERT_TRUE(tmux.WaitFor("Received: 10 bytes, 2 lines")) << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "Line errors: none reported")) << tmux.Screen();
  tmux.Keys({"Enter"});
  tmux.Keys({"C-a", "f"});
  ASSERT_TRUE(tmux.WaitFor("screen cleared")) << tmux.Screen();
  EXPECT_EQ(RowOf(tmux.Screen(), "abc"), -1) << tmux.Screen();
  // The view opens on the newest rows, which the clear has just emptied, so a page up is needed to
  // reach the old lines.
  tmux.Keys({"C-a", "[", "PPage"});
  ASSERT_TRUE(tmux.WaitFor("abc")) << "the cleared lines are in the scrollback";
  tmux.Keys({"Escape"});
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

}  // namespace
}  // namespace terminaltest
