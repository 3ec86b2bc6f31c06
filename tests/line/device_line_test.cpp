// device_line_test.cpp - the device line on a real terminal: a pty slave opened by its path.
//
// A pty slave takes termios like a serial port, so speed, framing, flow control, the exclusive
// lock and the restoring of what was there can all be checked through the test's own
// descriptor of the same slave (or its master). The master plays the device on the other end
// of the cable, and closing it unplugs the device. A pty has no modem lines and no break, so
// those are seen through an injected SysIo that plays the driver.
#include "line/line.h"
#include "line/sys_io.h"
#include "line/termios_settings.h"
#include "line_test_util.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <filesystem>

namespace mirravane {
namespace {

using namespace mirravane::testing;
using ::testing::HasSubstr;

std::unique_ptr<Line> OpenDevice(const std::string& path, const LineSettings& settings,
                                 std::string* error, SysIo& io = RealSysIo()) {
  auto wanted = ParseLineChoice(path, settings, error);
  EXPECT_TRUE(wanted.has_value()) << *error;
  return wanted ? OpenLine(*wanted, error, io) : nullptr;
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

// Plays a driver with modem lines: TIOCMBIS, TIOCMBIC and TIOCMGET act on bits it keeps, and
// breaks are counted; every other call is the real one.
class ModemSysIo : public SysIo {
 public:
  int Ioctl(int fd, unsigned long request, void* arg) override {
    if (request != TIOCMBIS && request != TIOCMBIC && request != TIOCMGET)
      return SysIo::Ioctl(fd, request, arg);
    int* value = static_cast<int*>(arg);
    calls.push_back({request, request == TIOCMGET ? 0 : *value});
    if (fail_errno != 0) {
      errno = fail_errno;
      return -1;
    }
    if (request == TIOCMBIS) bits |= *value;
    if (request == TIOCMBIC) bits &= ~*value;
    if (request == TIOCMGET) *value = bits;
    return 0;
  }
  int SendBreak(int, int duration) override {
    breaks.push_back(duration);
    return 0;
  }
  struct Call {
    unsigned long request;
    int bits;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  std::vector<int> breaks;
  int bits = TIOCM_DTR | TIOCM_RTS;
  int fail_errno = 0;
};

TEST(DeviceLine, ModemLinesBreakAndInitialStatesGoThroughTheDriver) {
  CookedPty pty;
  ModemSysIo io;
  std::string error;
  auto wanted = ParseLineChoice(pty.name, {}, &error);
  ASSERT_TRUE(wanted) << error;
  wanted->dtr = false;
  wanted->rts = true;
  auto line = OpenLine(*wanted, &error, io);
  ASSERT_TRUE(line) << error;
  using Call = ModemSysIo::Call;
  EXPECT_EQ(io.calls, (std::vector<Call>{{TIOCMBIC, TIOCM_DTR}, {TIOCMBIS, TIOCM_RTS}}));

  struct Case {
    int bits;
    ModemLines seen;
  };
  const Case cases[] = {
      {0, {}},
      {TIOCM_DTR | TIOCM_CTS | TIOCM_RI, {true, false, true, false, false, true}},
      {TIOCM_RTS | TIOCM_DSR | TIOCM_CD, {false, true, false, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    io.bits = c.bits;
    EXPECT_EQ(line->QueryModemLines(), c.seen);
  }
  io.bits = 0;
  ASSERT_TRUE(line->SetModemLine(ModemLine::kRts, true, &error)) << error;
  ASSERT_TRUE(line->SetModemLine(ModemLine::kDtr, true, &error)) << error;
  ASSERT_TRUE(line->SetModemLine(ModemLine::kRts, false, &error)) << error;
  EXPECT_EQ(io.bits, TIOCM_DTR);
  EXPECT_TRUE(line->SendBreak().ok());
  EXPECT_EQ(io.breaks, std::vector<int>{0});

  io.fail_errno = EIO;
  EXPECT_FALSE(line->SetModemLine(ModemLine::kDtr, false, &error));
  EXPECT_EQ(error, pty.name + ": cannot drop DTR: Input/output error");
  EXPECT_EQ(line->QueryModemLines(), std::nullopt);
}

// A pty has no modem lines: asking says so, and a start state that cannot be set fails the
// open and leaves the device as it was found, with no lock file left.
TEST(DeviceLine, DeviceWithoutModemLinesSaysSo) {
  TempDir locks;
  ScopedLockDir lock_dir(locks.path);
  CookedPty pty;
  std::string error;
  auto line = OpenDevice(pty.name, {}, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(line->QueryModemLines(), std::nullopt);
  EXPECT_FALSE(line->SetModemLine(ModemLine::kRts, true, &error));
  EXPECT_EQ(error, pty.name +
                       ": cannot raise RTS: Inappropriate ioctl for device (the device has no "
                       "modem lines)");
  line.reset();

  auto wanted = ParseLineChoice(pty.name, {9600, 8, Parity::kNone, 1, FlowControl::kNone}, &error);
  ASSERT_TRUE(wanted);
  wanted->dtr = true;
  EXPECT_EQ(OpenLine(*wanted, &error), nullptr);
  EXPECT_EQ(error, pty.name +
                       ": cannot raise DTR: Inappropriate ioctl for device (the device has no "
                       "modem lines)");
  pty.ExpectOriginal();
  EXPECT_TRUE(std::filesystem::is_empty(locks.path));

  for (const char* other : {"sim", "pty", "exec:cat"}) {
    SCOPED_TRACE(other);
    wanted = ParseLineChoice(other, {}, &error);
    ASSERT_TRUE(wanted);
    wanted->rts = false;
    EXPECT_EQ(OpenLine(*wanted, &error), nullptr);
    EXPECT_EQ(error, "RTS exists only on a serial device");
  }
}

TEST(DeviceLine, SettingsShowOnTheOtherEndOfTheCable) {
  CookedPty pty;
  std::string error;
  const LineSettings first{9600, 8, Parity::kNone, 2, FlowControl::kNone};
  auto line = OpenDevice(pty.name, first, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(line->Settings(), first);
  const LineSettings second{230400, 8, Parity::kNone, 1, FlowControl::kRtsCts};
  ASSERT_TRUE(line->Configure(second, &error)) << error;
  EXPECT_EQ(line->Settings(), second);
  termios far{};
  ASSERT_EQ(tcgetattr(pty.master.get(), &far), 0);
  EXPECT_EQ(cfgetospeed(&far), static_cast<speed_t>(B230400));
  EXPECT_EQ(far.c_cflag & (CSTOPB | CRTSCTS), static_cast<tcflag_t>(CRTSCTS));
}

// The port is a symlink (as /dev/serial/by-id names are) to a device that is unplugged and
// comes back as a new node: the old line ends at once, and the same choice opens the new one
// with the same settings and a fresh lock.
TEST(DeviceLine, UnpluggedDeviceEndsAndTheSameChoiceOpensItAgain) {
  TempDir dir;
  ScopedLockDir lock_dir(dir.path);
  const std::string port = dir.path + "/port";
  auto first = std::make_unique<CookedPty>();
  std::filesystem::create_symlink(first->name, port);
  std::string error;
  auto wanted = ParseLineChoice(port, {19200, 8, Parity::kNone, 2, FlowControl::kNone}, &error);
  ASSERT_TRUE(wanted) << error;
  EXPECT_TRUE(DevicePresent(*wanted));
  auto line = OpenLine(*wanted, &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(ReadFile(dir.path + "/" + first->LockName()), LockContent(getpid()));

  first->Unplug();
  LineIo end;
  EXPECT_TRUE(ReadToEnd(*line, &end).empty());
  EXPECT_EQ(end.status, LineStatus::kClosed);
  EXPECT_EQ(line->WriteByte('x', kHangGuardMs).status, LineStatus::kClosed);
  const auto start = std::chrono::steady_clock::now();
  line.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/" + first->LockName()));

  // udev removes the name with the device. (The pty's number is free for any program now, so
  // the old link must not be followed: it could lead to somebody else's new pty.)
  std::filesystem::remove(port);
  EXPECT_FALSE(DevicePresent(*wanted));
  EXPECT_EQ(OpenLine(*wanted, &error), nullptr);
  EXPECT_EQ(error, port + ": No such file or directory");

  CookedPty second;
  std::filesystem::create_symlink(second.name, port);
  EXPECT_TRUE(DevicePresent(*wanted));
  line = OpenLine(*wanted, &error);
  ASSERT_TRUE(line) << error;
  termios t = second.Now();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(ReadFile(dir.path + "/" + second.LockName()), LockContent(getpid()));
  ASSERT_TRUE(line->Write(Bytes("back")).ok());
  EXPECT_EQ(ReadFromFd(second.master.get(), 4), Bytes("back"));
}

}  // namespace
}  // namespace mirravane
