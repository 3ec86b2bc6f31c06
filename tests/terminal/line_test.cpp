// line_test.cpp - the line's control and its reconnect as a user meets them, in tmux: the real
// mirravane on the slave of a pty the test holds, which plays the serial device.
//
// What the device sees is read on the pty's master: its termios shows the speed and framing
// the terminal set. The device's path is a symlink, so closing the pty and making a new one
// behind the same name unplugs the device and plugs it in again. A pty has no modem lines and
// no break; what the terminal does with those is seen through a driver in line_control_test.
#include <termios.h>

#include "pty_peer.h"
#include "terminal_fixture.h"

namespace terminaltest {
namespace {

using testsupport::Collector;
using testsupport::PtyPeer;

bool Has(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

TEST_F(TerminalTest, TheSpeedDialogSetsTheDeviceAndTheStatusLineShowsIt) {
  PtyPeer device;
  ASSERT_TRUE(device.ok());
  TmuxSession tmux(Command("--line " + device.slave()), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  tmux.Keys({"C-a", "c"});
  ASSERT_TRUE(tmux.WaitFor("Speed and Framing")) << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "115200")) << tmux.Screen();
  tmux.Literal("9600");  // the field's text is selected: typing replaces it
  tmux.Keys({"Tab"});
  tmux.Literal("8N2");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("now 9600 8N2")) << tmux.Screen();
  termios t{};
  ASSERT_EQ(tcgetattr(device.master(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
  ASSERT_TRUE(tmux.WaitUntil([&](const std::string& s) {
    return StatusLine(s).starts_with(device.slave() + " 9600 8N2 | ASCII");
  })) << StatusLine(tmux.Screen());

  tmux.Keys({"C-a", "d"});
  ASSERT_TRUE(tmux.WaitFor("the line has no DTR (pty)")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

TEST_F(TerminalTest, ADeviceThatComesBackIsOpenedAgainAndTheScreenStays) {
  const std::string path = dir_ + "/ttyUSB0";
  auto point_at = [&](const std::string& target) {
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
  };
  auto first = std::make_unique<PtyPeer>();
  ASSERT_TRUE(first->ok());
  point_at(first->slave());
  TmuxSession tmux(Command("--line " + path), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
  const std::string hello = "hello from the board\r\n";
  ASSERT_EQ(write(first->master(), hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  ASSERT_TRUE(tmux.WaitFor("hello from the board")) << tmux.Screen();
  {
    Collector got(first->master());
    tmux.Literal("one");
    EXPECT_TRUE(got.WaitFor(3, 10000)) << got.got();
    EXPECT_EQ(got.Finish(), "one");
  }

  first.reset();  // unplugged
  std::filesystem::remove(path);
  ASSERT_TRUE(tmux.WaitUntil(
      [&](const std::string& s) {
        return StatusLine(s) == "waiting for " + path + ". Ctrl-A q quits";
      },
      std::chrono::seconds(20)))
      << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "hello from the board")) << "the screen is kept";
  tmux.Literal("x");
  ASSERT_TRUE(tmux.WaitFor("what is typed goes nowhere")) << tmux.Screen();

  PtyPeer second;
  ASSERT_TRUE(second.ok());
  Collector got(second.master());
  point_at(second.slave());
  ASSERT_TRUE(tmux.WaitFor("connected again: " + path)) << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "hello from the board")) << tmux.Screen();
  tmux.Literal("two");
  EXPECT_TRUE(got.WaitFor(3, 10000)) << got.got();
  EXPECT_EQ(got.Finish(), "two") << "typing works again, and nothing typed meanwhile came out";
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

// The line that ended says which and why, and how to quit, whole words and the keys in the
// screen's width, whatever the device's name: the pty itself (/dev/pts/10 and beyond made it
// 81 columns once), a long symlink to it on a narrow screen, a name with a right-to-left
// override in it (shown escaped, never acted on).
TEST_F(TerminalTest, WithoutReconnectTheLineEnds) {
  struct Case {
    std::string link;  // a symlink to the pty in the test's folder; "": the pty itself
    int cols;
  } cases[] = {
      {"", 80},
      {"boards/bench-3/by-name/esp32-devkit-c/ttyUSB0", 40},
      {"evil\u202eSBUytt", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + " in " + std::to_string(c.cols) + " columns");
    auto device = std::make_unique<PtyPeer>();
    ASSERT_TRUE(device->ok());
    std::string path = device->slave();
    if (!c.link.empty()) {
      path = dir_ + "/" + c.link;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::filesystem::create_symlink(device->slave(), path);
    }
    TmuxSession tmux(Command("--no-reconnect --line '" + path + "'"), c.cols, 24);
    ASSERT_TRUE(tmux.WaitFor("Ctrl-A ? for help")) << tmux.Screen();
    device.reset();
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string& s) {
      return StatusLine(s).find("the device") != std::string::npos &&
             StatusLine(s).ends_with(" Ctrl-A q quits");
    })) << tmux.Screen();
    std::string status = StatusLine(tmux.Screen());
    EXPECT_FALSE(Has(tmux.Screen(), "waiting for"));
    EXPECT_TRUE(Has(status, "ttyUSB0") || Has(status, "/dev/pts/") || Has(status, "SBUytt"))
        << status;
    EXPECT_FALSE(Has(tmux.Screen(), "\u202e")) << "never raw";
    if (c.link.starts_with("evil")) {
      EXPECT_TRUE(Has(status, "evil\\u202eSBUytt")) << status;
    }
    tmux.Keys({"C-a", "q"});
    ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
  }
}

// A program run as the remote side is told the screen's size above the status line, at the
// start and whenever the terminal is resized.
TEST_F(TerminalTest, ExecLinesGetTheScreensSize) {
  std::string remote = Script("remote.sh",
                              "stty size\n"
                              "trap 'stty size' WINCH\n"
                              "while :; do sleep 0.05; done\n");
  TmuxSession tmux(Command("--line exec:" + remote), 80, 24);
  ASSERT_TRUE(tmux.WaitFor("23 80")) << tmux.Screen();
  tmux.Resize(100, 30);
  ASSERT_TRUE(tmux.WaitFor("29 100")) << tmux.Screen();
  tmux.Keys({"C-a", "q"});
  ASSERT_TRUE(tmux.WaitForInHistory("EXIT=0")) << tmux.ScreenWithHistory();
}

}  // namespace
}  // namespace terminaltest
