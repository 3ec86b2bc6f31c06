// line_stats.h - what went over the line each way, for the info window: bytes, lines, losses.
//
// Lines are counted as a terminal sees them end: an LF, or a CR not followed by LF (what Enter
// sends), so CR LF is one line and a device that ends lines with CR alone is counted too.
// The errors a serial driver counts (framing, parity, overrun) are asked of the device when
// shown; other lines have none to report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirravane {

struct LineCount {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  void Add(std::span<const std::uint8_t> data);
  void Add(std::string_view data);

 private:
  bool after_cr_ = false;
};

// What a serial driver counted since the device was opened (TIOCGICOUNT).
struct SerialErrors {
  std::uint64_t framing = 0, parity = 0, overrun = 0, buffer_overrun = 0, breaks = 0;
};
// nullopt when the descriptor is no serial device that counts them (a pty, a socket).
std::optional<SerialErrors> QuerySerialErrors(int fd);

struct LineStats {
  LineCount received;         // everything read from the line, uploads' answers included
  LineCount sent;             // what the terminal wrote: typed keys, answers, hex, init string
  std::uint64_t refused = 0;  // typed bytes refused because the line took nothing
  std::uint64_t device_dropped = 0;  // what the remote side lost (the simulated device's buffer)
  std::optional<SerialErrors> errors;
};

// The info window's lines: "Received: 1 234 bytes, 56 lines" and so on.
std::string LineStatsText(const LineStats& stats);

}  // namespace mirravane
