// timestamp_filter.h - the time put at the start of each line the remote sends, for the screen.
//
// A small state machine over the bytes on their way to the screen: it knows whether it is in
// plain text or inside an escape sequence (ESC [ ... final, ESC ] ... BEL or ESC \, the other
// string sequences, ESC with intermediates), and whether a line has begun since the last
// CR or LF. The stamp goes in just before the first byte of a line that shows something (a
// printable character or a tab), never inside a sequence, so a line's colour set at its start
// still applies and a sequence split across reads stays whole. The filter is pure: the caller
// says what time it is; the log and what an upload sends never pass through it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirravane {

enum class TimestampMode {
  kOff,
  kWall,   // the wall clock with milliseconds: "[12:34:56.789] "
  kStart,  // since the terminal started: "[+00:01:02.345] "
  kDelta,  // since the line before began: "[+00:00:00.012] "
};

// "off", "wall", "start", "delta"; nullopt for any other word.
std::optional<TimestampMode> ParseTimestampMode(std::string_view word);
std::string_view TimestampModeName(TimestampMode mode);
// What the status line says: "timestamps: wall clock".
std::string TimestampModeText(TimestampMode mode);
// The mode after mode, as the key cycles them: off, wall, start, delta, off.
TimestampMode NextTimestampMode(TimestampMode mode);

// One moment, as the filter needs it: the local time of day, and a steady count for spans.
struct StampTime {
  std::int64_t wall_ms_of_day = 0;  // milliseconds since local midnight
  std::int64_t steady_ms = 0;       // any steady clock, in milliseconds
};
// The moment now, from the system's clocks.
StampTime StampTimeNow();

class TimestampFilter {
 public:
  explicit TimestampFilter(TimestampMode mode = TimestampMode::kOff) : mode_(mode) {}

  // Changes the mode; the start of "start" stays where it was. Changing from off starts
  // stamping with the next line, not in the middle of the one showing.
  void set_mode(TimestampMode mode);
  TimestampMode mode() const { return mode_; }
  // The moment "start" counts from (the terminal's start).
  void set_start(StampTime start) { start_ = start; }

  // Appends bytes to *out, with the stamp of now where a line begins. Bytes pass unchanged
  // whatever the mode; off adds nothing, but still follows lines and sequences.
  void Feed(std::span<const std::uint8_t> bytes, StampTime now, std::string* out);
  void Feed(std::string_view bytes, StampTime now, std::string* out);

  // Follows bytes shown without stamps (the mode is off), writing nothing.
  void Track(std::string_view bytes);

  // The stamp text for a line beginning at now (as Feed would insert it).
  std::string Stamp(StampTime now) const;

 private:
  enum class State {
    kText,
    kEscape,        // after ESC
    kIntermediate,  // ESC and bytes 0x20..0x2F, until a final byte
    kCsi,           // ESC [ parameters and intermediates, until a final byte 0x40..0x7E
    kString,        // ESC ] / P / X / ^ / _ ..., until BEL or ESC backslash
    kStringEscape,  // ESC inside a string
  };
  // out null: only the state moves.
  void Step(std::uint8_t byte, StampTime now, std::string* out);

  TimestampMode mode_;
  State state_ = State::kText;
  bool line_start_ = true;  // no byte that shows has come since the last CR or LF
  StampTime start_{};
  std::optional<StampTime> last_line_;  // when the line before began, for delta
};

}  // namespace mirravane
