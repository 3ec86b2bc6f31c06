// termios_settings.h - LineSettings as termios: raw mode plus speed, framing and flow control.
//
// A pure translation, kept apart from the device so that every combination can be checked
// without hardware: many drivers (a pty among them) keep only some of these bits.
#pragma once

#include "line/line.h"

#include <termios.h>

namespace mirravane {

// The c_cflag bits that carry framing and hardware flow control.
inline constexpr tcflag_t kFrameBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

// B9600 for 9600 and so on; B0 for a speed IsSupportedBaud() refuses.
speed_t SpeedConstant(std::uint32_t baud);

// base made raw (no echo, no line editing, no translation, no signals; a read returns what is
// there) with the given settings. settings must be valid (data bits 5..8, stop bits 1 or 2).
termios RawTermios(const termios& base, const LineSettings& settings);

}  // namespace mirravane
