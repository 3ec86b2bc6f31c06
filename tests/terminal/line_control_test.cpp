// line_control_test.cpp - the terminal's break, DTR, RTS and pulse keys, seen by the driver.
//
// A pty has no modem lines and no break, so the device line is opened on a pty's slave over a
// SysIo that plays a driver with them: it keeps the bits TIOCMBIS and TIOCMBIC set and counts
// the breaks, as a USB serial adapter would. Times are given by the test, so the pulse and the
// modem lines' poll interval are checked without waiting. Lines without control lines (a pty
// line, a pty's slave as a device, the built-in device) answer with their kind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "line/sys_io.h"
#include "pty_peer.h"
#include "terminal/line_control.h"

namespace mirravane {
namespace {

using namespace std::chrono_literals;
using Clock = LineControl::Clock;

class DriverSysIo : public SysIo {
 public:
  int Ioctl(int fd, unsigned long request, void* arg) override {
    if (request != TIOCMBIS && request != TIOCMBIC && request != TIOCMGET)
      return SysIo::Ioctl(fd, request, arg);
    int* value = static_cast<int*>(arg);
    if (request == TIOCMBIS) bits |= *value;
    if (request == TIOCMBIC) bits &= ~*value;
    if (request == TIOCMGET) {
      *value = bits;
      ++queries;
    }
    if (request != TIOCMGET) sets.push_back({request == TIOCMBIS, *value});
    return 0;
  }
  int SendBreak(int, int) override {
    ++breaks;
    return 0;
  }
  struct Set {
    bool raise;
    int bits;
    bool operator==(const Set&) const = default;
  };
  int bits = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS;
  std::vector<Set> sets;
  int breaks = 0;
  int queries = 0;
};

class LineControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-ctl-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    locks_ = tmpl;
    setenv("MIRRAVANE_LOCK_DIR", locks_.c_str(), 1);
    ASSERT_TRUE(peer_.ok());
  }
  void TearDown() override {
    unsetenv("MIRRAVANE_LOCK_DIR");
    std::filesystem::remove_all(locks_);
  }
  LineChoice Device() {
    std::string error;
    auto choice = ParseLineChoice(peer_.slave(), {}, &error);
    EXPECT_TRUE(choice) << error;
    return choice.value_or(LineChoice{});
  }
  std::unique_ptr<Line> Open(const LineChoice& choice, SysIo& io) {
    std::string error;
    auto line = OpenLine(choice, &error, io);
    EXPECT_TRUE(line) << error;
    return line;
  }

  std::string locks_;
  testsupport::PtyPeer peer_;
};

TEST_F(LineControlTest, KeysActOnTheDriverAndSayWhatTheyDid) {
  DriverSysIo io;
  LineChoice choice = Device();
  auto line = Open(choice, io);
  ASSERT_TRUE(line);
  // The device is a pty's slave, so without a driver it would say "(pty)"; with this one the
  // control works and only the driver's answers count.
  LineControl control(choice);
  using Set = DriverSysIo::Set;
  struct Step {
    const char* key;
    std::string said;
    Set set;
    int bits_after;
  } steps[] = {
      {"d", "DTR off", {false, TIOCM_DTR}, TIOCM_RTS | TIOCM_CTS},
      {"d", "DTR on", {true, TIOCM_DTR}, TIOCM_DTR | TIOCM_RTS | TIOCM_CTS},
      {"t", "RTS off", {false, TIOCM_RTS}, TIOCM_DTR | TIOCM_CTS},
      {"t", "RTS on", {true, TIOCM_RTS}, TIOCM_DTR | TIOCM_RTS | TIOCM_CTS},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.key) + " -> " + s.said);
    io.sets.clear();
    ModemLine which = s.key[0] == 'd' ? ModemLine::kDtr : ModemLine::kRts;
    EXPECT_EQ(control.Toggle(*line, which), s.said);
    EXPECT_EQ(io.sets, std::vector<Set>{s.set});
    EXPECT_EQ(io.bits, s.bits_after);
  }
  EXPECT_EQ(control.Break(*line), "break sent");
  EXPECT_EQ(io.breaks, 1);

  // A toggle starts from what the device reports when the user set nothing yet.
  line.reset();  // the device is ours alone: closed before it is opened again
  DriverSysIo low;
  low.bits = 0;
  auto other = Open(choice, low);
  LineControl fresh(choice);
  EXPECT_EQ(fresh.Toggle(*other, ModemLine::kRts), "RTS on");
}

TEST_F(LineControlTest, ThePulseDropsDtrAndRaisesItAfterItsTime) {
  DriverSysIo io;
  LineChoice choice = Device();
  auto line = Open(choice, io);
  ASSERT_TRUE(line);
  LineControl control(choice);
  const Clock::time_point t0 = Clock::now();
  EXPECT_EQ(control.NextDue(t0), std::nullopt);
  EXPECT_EQ(control.StartPulse(*line, t0), "DTR down for 250 ms");
  EXPECT_EQ(io.bits & TIOCM_DTR, 0);
  EXPECT_EQ(control.NextDue(t0 + 100ms), Clock::duration(150ms));
  EXPECT_EQ(control.StartPulse(*line, t0 + 100ms), "DTR is already down for a pulse");
  EXPECT_EQ(control.Tick(*line, t0 + 249ms), "");
  EXPECT_EQ(io.bits & TIOCM_DTR, 0) << "still down before its time";
  EXPECT_EQ(control.Tick(*line, t0 + 250ms), "DTR pulsed: down 250 ms, up again");
  EXPECT_EQ(io.bits & TIOCM_DTR, TIOCM_DTR);
  EXPECT_EQ(control.NextDue(t0 + 300ms), std::nullopt);
  EXPECT_EQ(control.Tick(*line, t0 + 300ms), "") << "one raise per pulse";
}

// What the user set goes onto the line opened after a reconnect; a pulse the line's end cut
// short ends with DTR up, as the pulse would have.
TEST_F(LineControlTest, StatesTheUserSetAreAppliedToTheNextLine) {
  LineChoice choice = Device();
  LineControl control(choice);
  {
    DriverSysIo io;
    auto line = Open(choice, io);
    ASSERT_TRUE(line);
    ASSERT_EQ(control.Toggle(*line, ModemLine::kRts), "RTS off");
    ASSERT_EQ(control.StartPulse(*line, Clock::now()), "DTR down for 250 ms");
    control.Forget();  // unplugged in the middle of the pulse
  }
  DriverSysIo io;
  io.bits = TIOCM_RTS;  // as the new device comes up: DTR down, RTS up
  auto line = Open(choice, io);
  ASSERT_TRUE(line);
  EXPECT_EQ(control.Reapply(*line), "");
  EXPECT_EQ(io.bits, TIOCM_DTR);
  EXPECT_EQ(control.NextDue(Clock::now()), std::nullopt);
}

// The modem lines are asked at most once per kModemPoll, however often the loop asks, and a
// change shows at the next look.
TEST_F(LineControlTest, ModemLinesAreAskedAFewTimesASecond) {
  DriverSysIo io;
  LineChoice choice = Device();
  auto line = Open(choice, io);
  ASSERT_TRUE(line);
  LineControl control(choice);
  const Clock::time_point t0 = Clock::now();
  EXPECT_TRUE(control.PollModemLines(*line, t0));
  ASSERT_TRUE(control.modem_lines());
  EXPECT_EQ(ModemLinesText(*control.modem_lines()), "DTR+ RTS+ CTS+ DSR- CD-");
  io.queries = 0;
  io.bits = TIOCM_DTR | TIOCM_CD;
  for (int ms = 1; ms < 250; ms += 10) EXPECT_FALSE(control.PollModemLines(*line, t0 + ms * 1ms));
  EXPECT_EQ(io.queries, 0);
  EXPECT_TRUE(control.PollModemLines(*line, t0 + 250ms));
  EXPECT_EQ(ModemLinesText(*control.modem_lines()), "DTR+ RTS- CTS- DSR- CD+");
  EXPECT_FALSE(control.PollModemLines(*line, t0 + 500ms)) << "the same lines: nothing to redraw";
  EXPECT_EQ(io.queries, 2);
}

TEST_F(LineControlTest, LinesWithoutControlLinesSaySo) {
  struct Case {
    const char* line;  // "" for this test's pty slave as a device, without a driver
    std::string dtr, rts, brk;
  } cases[] = {
      {"", "the line has no DTR (pty)", "the line has no RTS (pty)", "break sent"},
      {"pty", "the line has no DTR (pty)", "the line has no RTS (pty)",
       "the line has no break (pty)"},
      {"sim", "the line has no DTR (simulated device)", "the line has no RTS (simulated device)",
       "the line has no break (simulated device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.line ? c.line : "pty slave");
    std::string error;
    auto choice = ParseLineChoice(*c.line ? c.line : peer_.slave().c_str(), {}, &error);
    ASSERT_TRUE(choice) << error;
    auto line = OpenLine(*choice, &error);
    ASSERT_TRUE(line) << error;
    LineControl control(*choice);
    EXPECT_EQ(control.Toggle(*line, ModemLine::kDtr), c.dtr);
    EXPECT_EQ(control.Toggle(*line, ModemLine::kRts), c.rts);
    EXPECT_EQ(control.StartPulse(*line, Clock::now()), c.dtr);
    EXPECT_EQ(control.Break(*line), c.brk);
    EXPECT_FALSE(control.PollModemLines(*line, Clock::now())) << "nothing to show";
    EXPECT_EQ(control.dtr(), std::nullopt) << "a state that did not take is not kept";
  }
}

}  // namespace
}  // namespace mirravane
