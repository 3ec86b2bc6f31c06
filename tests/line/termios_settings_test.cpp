// termios_settings_test.cpp - every speed and framing as termios bits, without hardware.
//
// A cooked starting point shows that raw mode clears all translation, and the table pins the
// bits of each data size, parity (mark and space through CMSPAR), stop bits and flow control.
#include "line/termios_settings.h"

#include <gtest/gtest.h>

namespace mirravane {
namespace {

termios Cooked() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXANY | ISTRIP | INPCK | PARMRK;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CREAD | HUPCL;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 5;
  return t;
}

TEST(RawTermios, MapsEverySetting) {
  struct Case {
    LineSettings settings;
    speed_t speed;
    tcflag_t frame;  // within kFrameBits
    tcflag_t flow_iflag;
  };
  const Case cases[] = {
      {{115200, 8, Parity::kNone, 1, FlowControl::kNone}, B115200, CS8, 0},
      {{9600, 7, Parity::kEven, 1, FlowControl::kNone}, B9600, CS7 | PARENB, 0},
      {{50, 5, Parity::kOdd, 2, FlowControl::kNone}, B50, CS5 | PARENB | PARODD | CSTOPB, 0},
      {{1200, 6, Parity::kMark, 1, FlowControl::kNone}, B1200, CS6 | PARENB | CMSPAR | PARODD, 0},
      {{4000000, 8, Parity::kSpace, 2, FlowControl::kNone},
       B4000000,
       CS8 | PARENB | CMSPAR | CSTOPB,
       0},
      {{57600, 8, Parity::kNone, 1, FlowControl::kRtsCts}, B57600, CS8 | CRTSCTS, 0},
      {{921600, 8, Parity::kNone, 1, FlowControl::kXonXoff}, B921600, CS8, IXON | IXOFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatSerialSettings(c.settings));
    termios t = RawTermios(Cooked(), c.settings);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & kFrameBits, c.frame);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_cflag & HUPCL, static_cast<tcflag_t>(HUPCL)) << "what the device had stays";
    EXPECT_EQ(t.c_iflag, c.flow_iflag) << "no translation, stripping or parity marks";
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST(RawTermios, KnowsTheStandardSpeedsOnly) {
  for (std::uint32_t baud : {50u, 300u, 9600u, 115200u, 230400u, 1000000u, 4000000u})
    EXPECT_TRUE(IsSupportedBaud(baud)) << baud;
  for (std::uint32_t baud : {0u, 1u, 9601u, 128000u, 250000u, 4000001u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(IsSupportedBaud(baud)) << baud;
    EXPECT_EQ(SpeedConstant(baud), static_cast<speed_t>(B0));
  }
}

}  // namespace
}  // namespace mirravane
