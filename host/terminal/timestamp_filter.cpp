// timestamp_filter.cpp - the stamps' state machine and their text.
//
// The states follow a VT parser's: control bytes inside a sequence still act (a CR in the
// middle of ESC [ moves the cursor there too), CAN and SUB abandon a sequence, and an ESC
// inside a string ends it and starts a new sequence unless a backslash follows. A byte that
// cannot belong to the sequence ends it and is taken as text. Only in text, and only before a
// byte that shows, is a stamp written, so no sequence is ever cut by one.
#include "terminal/timestamp_filter.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace mirravane {
namespace {

constexpr std::uint8_t kEsc = 0x1B, kBel = 0x07, kCan = 0x18, kSub = 0x1A;

bool IsLineEnd(std::uint8_t b) { return b == '\n' || b == '\r' || b == 0x0B || b == 0x0C; }
bool Shows(std::uint8_t b) { return b == '\t' || (b >= 0x20 && b != 0x7F); }

// "HH:MM:SS.mmm" of a count of milliseconds; the hours grow past 99 as they must.
std::string Clock(std::int64_t ms) {
  if (ms < 0) ms = 0;
  char text[40];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace

std::optional<TimestampMode> ParseTimestampMode(std::string_view word) {
  for (TimestampMode m :
       {TimestampMode::kOff, TimestampMode::kWall, TimestampMode::kStart, TimestampMode::kDelta})
    if (word == TimestampModeName(m)) return m;
  return std::nullopt;
}

std::string_view TimestampModeName(TimestampMode mode) {
  switch (mode) {
    case TimestampMode::kOff:
      return "off";
    case TimestampMode::kWall:
      return "wall";
    case TimestampMode::kStart:
      return "start";
    case TimestampMode::kDelta:
      return "delta";
  }
  return "off";
}

std::string TimestampModeText(TimestampMode mode) {
  switch (mode) {
    case TimestampMode::kOff:
      return "timestamps off";
    case TimestampMode::kWall:
      return "timestamps: wall clock";
    case TimestampMode::kStart:
      return "timestamps: time since start";
    case TimestampMode::kDelta:
      return "timestamps: time since the line before";
  }
  return "timestamps off";
}

TimestampMode NextTimestampMode(TimestampMode mode) {
  switch (mode) {
    case TimestampMode::kOff:
      return TimestampMode::kWall;
    case TimestampMode::kWall:
      return TimestampMode::kStart;
    case TimestampMode::kStart:
      return TimestampMode::kDelta;
    case TimestampMode::kDelta:
      return TimestampMode::kOff;
  }
  return TimestampMode::kOff;
}

StampTime StampTimeNow() {
  using namespace std::chrono;
  auto wall = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(wall);
  std::tm local{};
  localtime_r(&seconds, &local);
  std::int64_t ms = duration_cast<milliseconds>(wall.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  StampTime t;
  t.wall_ms_of_day = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL + ms;
  t.steady_ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return t;
}

void TimestampFilter::set_mode(TimestampMode mode) {
  if (mode != mode_) last_line_.reset();  // a delta counts from lines of the same mode
  mode_ = mode;
}

std::string TimestampFilter::Stamp(StampTime now) const {
  switch (mode_) {
    case TimestampMode::kOff:
      return "";
    case TimestampMode::kWall:
      return "[" + Clock(now.wall_ms_of_day) + "] ";
    case TimestampMode::kStart:
      return "[+" + Clock(now.steady_ms - start_.steady_ms) + "] ";
    case TimestampMode::kDelta: {
      std::int64_t since = last_line_ ? last_line_->steady_ms : start_.steady_ms;
      return "[+" + Clock(now.steady_ms - since) + "] ";
    }
  }
  return "";
}

void TimestampFilter::Feed(std::span<const std::uint8_t> bytes, StampTime now, std::string* out) {
  out->reserve(out->size() + bytes.size());
  for (std::uint8_t b : bytes) Step(b, now, out);
}

void TimestampFilter::Feed(std::string_view bytes, StampTime now, std::string* out) {
  Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), now, out);
}

void TimestampFilter::Track(std::string_view bytes) {
  const StampTime none{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    if (state_ == State::kText && b >= 0x20 && b != 0x7F) {  // plain text, the most of it
      line_start_ = false;
      continue;
    }
    Step(b, none, nullptr);
  }
}

void TimestampFilter::Step(std::uint8_t b, StampTime now, std::string* out) {
  // What every state shares: the line ends and the bytes that abandon a sequence.
  if (state_ != State::kString && state_ != State::kStringEscape) {
    if (IsLineEnd(b)) line_start_ = true;
    if (b < 0x20 && b != kEsc && !(b == '\t' && state_ == State::kText)) {
      if (b == kCan || b == kSub) state_ = State::kText;
      if (out != nullptr) out->push_back(static_cast<char>(b));
      return;
    }
  }
  switch (state_) {
    case State::kText:
      if (b == kEsc) {
        state_ = State::kEscape;
      } else if (Shows(b) && line_start_) {
        line_start_ = false;
        if (mode_ != TimestampMode::kOff && out != nullptr) {
          *out += Stamp(now);
          last_line_ = now;
        }
      }
      break;
    case State::kEscape:
      if (b == kEsc) break;
      if (b == '[')
        state_ = State::kCsi;
      else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_')
        state_ = State::kString;
      else if (b >= 0x20 && b <= 0x2F)
        state_ = State::kIntermediate;
      else if (b >= 0x30 && b <= 0x7E)
        state_ = State::kText;
      else if (b != 0x7F) {  // DEL is ignored; anything else is no sequence: it is text
        state_ = State::kText;
        return Step(b, now, out);
      }
      break;
    case State::kIntermediate:
      if (b == kEsc)
        state_ = State::kEscape;
      else if (b >= 0x30 && b <= 0x7E)
        state_ = State::kText;
      else if (b > 0x7F) {
        state_ = State::kText;
        return Step(b, now, out);
      }
      break;
    case State::kCsi:
      if (b == kEsc)
        state_ = State::kEscape;
      else if (b >= 0x40 && b <= 0x7E)
        state_ = State::kText;
      else if (b > 0x7F) {
        state_ = State::kText;
        return Step(b, now, out);
      }
      break;
    case State::kString:
      if (b == kBel || b == kCan || b == kSub)
        state_ = State::kText;
      else if (b == kEsc)
        state_ = State::kStringEscape;
      break;
    case State::kStringEscape:
      if (b == '\\') {
        state_ = State::kText;
        break;
      }
      state_ = State::kEscape;  // the string ended at the ESC, which begins a sequence
      return Step(b, now, out);
  }
  if (out != nullptr) out->push_back(static_cast<char>(b));
}

}  // namespace mirravane
