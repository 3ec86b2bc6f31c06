// termios_settings.cpp - the translation of LineSettings into termios bits.
//
// Mark and space parity use CMSPAR: with it, PARODD selects mark and its absence space.
// Received bytes are never altered: no parity marking, stripping or CR/LF translation.
#include "line/termios_settings.h"

#include <array>
#include <utility>

namespace mirravane {

namespace {

constexpr std::pair<std::uint32_t, speed_t> kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

speed_t SpeedConstant(std::uint32_t baud) {
  for (const auto& [rate, constant] : kSpeeds) {
    if (rate == baud) return constant;
  }
  return B0;
}

bool IsSupportedBaud(std::uint32_t baud) { return SpeedConstant(baud) != B0; }

termios RawTermios(const termios& base, const LineSettings& s) {
  termios t = base;
  cfmakeraw(&t);
  t.c_cflag &= ~kFrameBits;
  t.c_cflag |= CLOCAL | CREAD;
  static constexpr std::array<tcflag_t, 4> kSizes = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[static_cast<std::size_t>(s.data_bits - 5)];
  switch (s.parity) {
    case Parity::kNone:
      break;
    case Parity::kEven:
      t.c_cflag |= PARENB;
      break;
    case Parity::kOdd:
      t.c_cflag |= PARENB | PARODD;
      break;
    case Parity::kMark:
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case Parity::kSpace:
      t.c_cflag |= PARENB | CMSPAR;
      break;
  }
  if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);  // a parity error must not turn a byte into NUL
  if (s.flow == FlowControl::kRtsCts) t.c_cflag |= CRTSCTS;
  if (s.flow == FlowControl::kXonXoff) t.c_iflag |= IXON | IXOFF;
  t.c_cc[VMIN] = 1;  // with O_NONBLOCK: EAGAIN when empty, 0 only on hangup
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, SpeedConstant(s.baud));
  cfsetospeed(&t, SpeedConstant(s.baud));
  return t;
}

}  // namespace mirravane
