// device_line_test.cpp - the device line on a real terminal: a pty slave opened by its path.
//
// A pty slave takes termios like a serial port, so speed, framing, flow control, the exclusive
// lock and the restoring of what was there can all be checked through the test's own
// descriptor of the same slave. The master plays the device on the other end of the cable.
#include "line/line.h"
#include "line/termios_settings.h"
#include "line_test_util.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

namespace mirravane {
namespace {

using namespace mirravane::testing;
using ::testing::HasSubstr;

// A pty left as the system makes it (cooked), the state a device line must restore.
struct CookedPty {
  CookedPty() {
    master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(master.valid());
    EXPECT_EQ(grantpt(master.get()), 0);
    EXPECT_EQ(unlockpt(master.get()), 0);
    char buffer[128];
    EXPECT_EQ(ptsname_r(master.get(), buffer, sizeof buffer), 0);
    name = buffer;
    slave.Reset(open(buffer, O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(slave.valid());
    EXPECT_EQ(tcgetattr(slave.get(), &original), 0);
    EXPECT_NE(original.c_lflag & ICANON, 0u);
  }
  termios Now() const {
    termios t{};
    EXPECT_EQ(tcgetattr(slave.get(), &t), 0);
    return t;
  }
  void ExpectOriginal() const {
    termios t = Now();
    EXPECT_EQ(t.c_iflag, original.c_iflag);
    EXPECT_EQ(t.c_oflag, original.c_oflag);
    EXPECT_EQ(t.c_cflag, original.c_cflag);
    EXPECT_EQ(t.c_lflag, original.c_lflag);
    EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&original));
  }
  UniqueFd master, slave;
  std::string name;
  termios original{};
};

std::unique_ptr<Line> OpenDevice(const std::string& path, const LineSettings& settings,
                                 std::string* error) {
  auto wanted = ParseLineChoice(path, settings, error);
  EXPECT_TRUE(wanted.has_value()) << *error;
  return wanted ? OpenLine(*wanted, error) : nullptr;
}

// A pty carries speed, stop bits and flow control; data bits and parity it does not (recent
// kernels keep it at CS8 without parity). termios_settings_test covers those bits.
TEST(DeviceLine, SetsSpeedStopBitsAndFlowThenRestores) {
  struct Case {
    LineSettings settings;
    speed_t speed;
    tcflag_t cflag;  // within kFrameBits
    tcflag_t iflag;  // within IXON | IXOFF
    const char* description;
  };
  const Case cases[] = {
      {{115200, 8, Parity::kNone, 1, FlowControl::kNone}, B115200, CS8, 0, "115200 8N1"},
      {{9600, 8, Parity::kNone, 2, FlowControl::kRtsCts},
       B9600,
       CS8 | CSTOPB | CRTSCTS,
       0,
       "9600 8N2 rtscts"},
      {{300, 8, Parity::kNone, 1, FlowControl::kXonXoff},
       B300,
       CS8,
       IXON | IXOFF,
       "300 8N1 xonxoff"},
      {{4000000, 8, Parity::kNone, 2, FlowControl::kNone},
       B4000000,
       CS8 | CSTOPB,
       0,
       "4000000 8N2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    CookedPty pty;
    std::string error;
    {
      auto line = OpenDevice(pty.name, c.settings, &error);
      ASSERT_TRUE(line) << error;
      EXPECT_EQ(line->Description(), pty.name + " " + c.description);
      EXPECT_EQ(line->Baud(), c.settings.baud);
      termios t = pty.Now();
      EXPECT_EQ(cfgetospeed(&t), c.speed);
      EXPECT_EQ(cfgetispeed(&t), c.speed);
      EXPECT_EQ(t.c_cflag & kFrameBits, c.cflag);
      EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflag);
      EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
      EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }
    pty.ExpectOriginal();
  }
}

// What the driver does not keep must not pass as set: the open fails naming the settings and
// leaves the device as it was. (A driver that does keep them gets exactly them.)
TEST(DeviceLine, FramingTheDriverDropsIsRefused) {
  const LineSettings cases[] = {
      {9600, 7, Parity::kNone, 1, FlowControl::kNone},
      {115200, 8, Parity::kOdd, 1, FlowControl::kNone},
      {19200, 8, Parity::kMark, 1, FlowControl::kNone},
  };
  for (const LineSettings& settings : cases) {
    const std::string text = FormatSerialSettings(settings);
    SCOPED_TRACE(text);
    CookedPty pty;
    std::string error;
    auto line = OpenDevice(pty.name, settings, &error);
    if (line) {
      termios t = pty.Now();
      EXPECT_EQ(t.c_cflag & kFrameBits, RawTermios(pty.original, settings).c_cflag & kFrameBits);
      continue;
    }
    EXPECT_THAT(error, HasSubstr(pty.name + ": "));
    EXPECT_THAT(error, HasSubstr(text));
    pty.ExpectOriginal();
  }
}

TEST(DeviceLine, CarriesEveryByteValue) {
  CookedPty pty;
  std::string error;
  auto line = OpenDevice(pty.name, {}, &error);
  ASSERT_TRUE(line) << error;
  const auto data = AllByteValues(4);
  ASSERT_TRUE(line->Write(data).ok());
  EXPECT_EQ(ReadFromFd(pty.master.get(), data.size()), data);
  WriteToFd(pty.master.get(), data);
  EXPECT_EQ(ReadFromLine(*line, data.size()), data);
  EXPECT_TRUE(line->SendBreak().ok());
}

TEST(DeviceLine, SecondOpenIsRefusedAsBusy) {
  CookedPty pty;
  std::string error;
  auto first = OpenDevice(pty.name, {}, &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(OpenDevice(pty.name, {}, &error), nullptr);
  EXPECT_THAT(error, HasSubstr(pty.name + ": in use by this program"));
  first.reset();
  EXPECT_TRUE(OpenDevice(pty.name, {}, &error)) << error;
}

TEST(DeviceLine, RestoreAllLinesPutsBackWhatWasThere) {
  CookedPty pty;
  std::string error;
  auto line = OpenDevice(pty.name, {9600, 8, Parity::kNone, 2, FlowControl::kNone}, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(pty.Now().c_lflag & ICANON, 0u);
  RestoreAllLines();
  pty.ExpectOriginal();
}

TEST(DeviceLine, ConfigureChangesSettingsWhileOpen) {
  CookedPty pty;
  std::string error;
  auto line = OpenDevice(pty.name, {}, &error);
  ASSERT_TRUE(line) << error;
  ASSERT_TRUE(line->Configure({19200, 8, Parity::kNone, 2, FlowControl::kRtsCts}, &error)) << error;
  termios t = pty.Now();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(line->Description(), pty.name + " 19200 8N2 rtscts");
  EXPECT_FALSE(line->Configure({12345, 8, Parity::kNone, 1, FlowControl::kNone}, &error));
  EXPECT_THAT(error, HasSubstr("unsupported speed 12345"));
  if (!line->Configure({9600, 7, Parity::kEven, 1, FlowControl::kNone}, &error)) {
    EXPECT_EQ(line->Description(), pty.name + " 19200 8N2 rtscts");  // refused: nothing changed
    termios now = pty.Now();
    EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B19200));
    EXPECT_NE(now.c_cflag & CRTSCTS, 0u);
  }
  line.reset();
  pty.ExpectOriginal();
}

TEST(DeviceLine, OtherSideGoneIsReportedAsDeviceGone) {
  CookedPty pty;
  std::string error;
  auto line = OpenDevice(pty.name, {}, &error);
  ASSERT_TRUE(line) << error;
  pty.master.Reset();
  LineIo end;
  EXPECT_TRUE(ReadToEnd(*line, &end).empty());
  EXPECT_EQ(end.status, LineStatus::kClosed);
  EXPECT_THAT(line->Explain(end), HasSubstr(pty.name + " 115200 8N1: the device is gone"));
}

TEST(DeviceLine, RefusesWhatIsNotAUsableDevice) {
  struct Case {
    const char* path;
    std::uint32_t baud;
    const char* message;
  };
  const Case cases[] = {
      {"/dev/null", 115200, "/dev/null: not a serial device (Inappropriate ioctl for device)"},
      {"/nonexistent/ttyUSB9", 115200, "/nonexistent/ttyUSB9: No such file or directory"},
      {"/dev/null", 12345,
       "/dev/null: unsupported speed 12345 (use a standard rate from 50 to 4000000, such as "
       "9600 or 115200)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LineSettings settings;
    settings.baud = c.baud;
    std::string error;
    EXPECT_EQ(OpenLine(ParamsOf(LineKind::kDevice, c.path, settings), &error), nullptr);
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
}  // namespace mirravane
