// line_keeper_test.cpp - the line going away and coming back: a symlink to a pty's slave plays
// the device's path, closing the pty unplugs it and a new pty behind the same name plugs it in.
//
// Tries are paced by the times the test gives, so nothing here waits for the keeper.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "pty_peer.h"
#include "terminal/line_keeper.h"

namespace mirravane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drives a LineKeeper through loss and recovery with real pseudo-terminals, and checks when it
// gives up instead. The keeper works on the test's own line pointer: Lost empties it and a
// successful TryAgain fills it, so the tests look at both the pointer and the keeper's state. Each
// test has its own lock directory, which shows whether a closed line gave its lock back.
class LineKeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-keep-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ + "/locks");
    setenv("MIRRAVANE_LOCK_DIR", (dir_ + "/locks").c_str(), 1);
    link_ = dir_ + "/ttyUSB0";
  }
  void TearDown() override {
    unsetenv("MIRRAVANE_LOCK_DIR");
    fs::remove_all(dir_);
  }
  // Replaces whatever the link named before. The removal comes first because a symlink cannot be
  // created over an existing name, and it does no harm when there is none.
  void PointAt(const std::string& target) {
    fs::remove(link_);
    fs::create_symlink(target, link_);
  }

  std::string dir_, link_;
};

TEST_F(LineKeeperTest, ADeviceThatComesBackIsOpenedAgainWithTheSettingsInUse) {
  testsupport::PtyPeer first;
  ASSERT_TRUE(first.ok());
  PointAt(first.slave());
  std::string error;
  auto choice = ParseLineChoice(link_, {9600, 8, Parity::kNone, 1, FlowControl::kNone}, &error);
  ASSERT_TRUE(choice) << error;
  std::unique_ptr<Line> line = OpenLine(*choice, &error);
  ASSERT_TRUE(line) << error;
  LineKeeper keeper(line, *choice, true);
  // The choice still says 9600 with one stop bit, so finding 19200 and two stop bits after the
  // reconnect proves that these later settings were used.
  keeper.set_settings({19200, 8, Parity::kNone, 2, FlowControl::kNone});  // chosen meanwhile

  first.Close();
  fs::remove(link_);
  keeper.Lost("the device is gone");
  // Taken after Lost, so the first try can be at most one interval away from it.
  auto t0 = LineKeeper::Clock::now();
  EXPECT_EQ(keeper.state(), LineKeeper::State::kWaiting);
  EXPECT_EQ(line, nullptr) << "closed at once";
  EXPECT_TRUE(fs::is_empty(dir_ + "/locks")) << "its lock given back, so it can be taken anew";
  EXPECT_EQ(keeper.why(), "the device is gone");
  ASSERT_TRUE(keeper.NextTry(t0));
  EXPECT_LE(*keeper.NextTry(t0), 1000ms / LineKeeper::kTriesPerSecond);

  EXPECT_FALSE(keeper.TryAgain(t0 + 1s)) << "no device at the path";
  PointAt("/dev/null");  // a device, but no serial one: tried, refused, said why
  EXPECT_FALSE(keeper.TryAgain(t0 + 2s));
  EXPECT_NE(keeper.last_error().find("not a serial device"), std::string::npos)
      << keeper.last_error();

  testsupport::PtyPeer second;
  ASSERT_TRUE(second.ok());
  PointAt(second.slave());
  // The refused try at t0 + 2s started a new interval, and 10 ms later it has not run out even
  // though a usable device is now there.
  EXPECT_FALSE(keeper.TryAgain(t0 + 2s + 10ms)) << "there, but the next try is not due yet";
  EXPECT_EQ(line, nullptr);
  ASSERT_TRUE(keeper.TryAgain(t0 + 3s)) << keeper.last_error();
  EXPECT_EQ(keeper.state(), LineKeeper::State::kOpen);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(keeper.line(), line.get());
  EXPECT_EQ(keeper.last_error(), "");
  // Both ends of a pty share one termios, so the master shows what the keeper set on the slave.
  termios t{};
  ASSERT_EQ(tcgetattr(second.master(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_EQ(t.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
  // An open line has no try pending, so a caller has no time to wake up for.
  EXPECT_EQ(keeper.NextTry(t0), std::nullopt);
}

// Waiting needs both a device path and reconnect turned on. The first case lacks the second, and
// the other two lack the first.
TEST_F(LineKeeperTest, WithoutReconnectOrForOtherLinesTheLineEnds) {
  testsupport::PtyPeer peer;
  ASSERT_TRUE(peer.ok());
  struct Case {
    const char* name;
    std::string line;
    bool reconnect;
  } cases[] = {
      {"a device with --no-reconnect", peer.slave(), false},
      {"a pty line", "pty", true},
      {"the built-in device", "sim", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto choice = ParseLineChoice(c.line, {}, &error);
    ASSERT_TRUE(choice) << error;
    std::unique_ptr<Line> line = OpenLine(*choice, &error);
    ASSERT_TRUE(line) << error;
    LineKeeper keeper(line, *choice, c.reconnect);
    keeper.Lost("ended");
    EXPECT_EQ(keeper.state(), LineKeeper::State::kEnded);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(keeper.NextTry(LineKeeper::Clock::now()), std::nullopt);
    // Ten seconds is far beyond the retry interval, so the refusal comes from the ended state and
    // not from pacing.
    EXPECT_FALSE(keeper.TryAgain(LineKeeper::Clock::now() + 10s));
  }
}

}  // namespace
}  // namespace mirravane
