// line_stats.cpp - the line counts, the driver's error counters and their text.
#include "terminal/line_stats.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace mirravane {

// The after_cr_ flag outlives the call, so a CR LF split over two reads still counts once. A CR
// counts its line at once and an LF right after it adds none: "a\r\nb\n" gives 1 at the CR,
// nothing at the first LF and 2 at the last. Text after the final line end is in bytes but not yet
// in lines.
void LineCount::Add(std::span<const std::uint8_t> data) {
  bytes += data.size();
  for (std::uint8_t b : data) {
    if (b == '\n') {
      if (!after_cr_) ++lines;
      after_cr_ = false;
    } else {
      after_cr_ = b == '\r';
      if (after_cr_) ++lines;
    }
  }
}

void LineCount::Add(std::string_view data) {
  Add(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::optional<SerialErrors> QuerySerialErrors(int fd) {
  serial_icounter_struct counts{};
  // A failed query gives nullopt rather than zeros, so a line without counters reads differently
  // from a serial line that has had no errors.
  if (fd < 0 || ioctl(fd, TIOCGICOUNT, &counts) != 0) return std::nullopt;
  SerialErrors e;
  e.framing = static_cast<std::uint64_t>(counts.frame);
  e.parity = static_cast<std::uint64_t>(counts.parity);
  e.overrun = static_cast<std::uint64_t>(counts.overrun);
  e.buffer_overrun = static_cast<std::uint64_t>(counts.buf_overrun);
  e.breaks = static_cast<std::uint64_t>(counts.brk);
  return e;
}

std::string LineStatsText(const LineStats& s) {
  auto count = [](const LineCount& c) {
    return std::to_string(c.bytes) + " bytes, " + std::to_string(c.lines) + " lines";
  };
  std::string text = "Received: " + count(s.received) + "\nSent: " + count(s.sent) +
                     " (keys, hex, init string; not uploads)";
  text += "\nDropped: " + std::to_string(s.device_dropped) + " by the device, " +
          std::to_string(s.refused) + " typed bytes refused";
  // The errors are shown as the caller left them in s; nothing is queried here, so they are as
  // fresh as the last QuerySerialErrors result stored there.
  if (s.errors)
    text += "\nLine errors: framing " + std::to_string(s.errors->framing) + ", parity " +
            std::to_string(s.errors->parity) + ", overrun " + std::to_string(s.errors->overrun) +
            ", buffer overrun " + std::to_string(s.errors->buffer_overrun) + ", breaks " +
            std::to_string(s.errors->breaks);
  else
    text += "\nLine errors: none reported by this line";
  return text;
}

}  // namespace mirravane
