// scrollback.h - the lines that scrolled off the top of the remote's screen, in a bounded ring.
//
// A line is kept as its text (UTF-8, one character per cell, trailing blanks dropped) and the
// places where its attributes change, so a plain line costs its characters and little more.
// The ring holds at most `capacity` lines; the oldest goes when a new one comes, so memory
// follows the line count, never the amount of data. Lines are numbered from the first ever
// kept: first() is the oldest still here, end() one past the newest; a number keeps naming the
// same line while others arrive, which is what lets a view hold still as the screen scrolls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tty_canvas.h>

namespace mirravane {

struct StoredLine {
  struct Run {
    std::uint32_t offset;  // byte of text where attr starts (the text before the first run is
                           // in the default attributes)
    os2::tty::Attr attr;
  };
  std::string text;
  std::vector<Run> runs;
};

class Scrollback {
 public:
  explicit Scrollback(std::size_t capacity) : capacity_(capacity) {}

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return count_; }
  std::int64_t first() const { return end_ - static_cast<std::int64_t>(count_); }
  std::int64_t end() const { return end_; }

  // Keeps a line as the newest, dropping the oldest when full.
  void Push(StoredLine line);
  // Takes the newest line back (for a screen that grew taller); false when there is none.
  bool PopNewest(StoredLine* line);
  // The line numbered n, first() <= n < end().
  const StoredLine& at(std::int64_t n) const;

  // Bytes the kept lines use, their records included.
  std::size_t bytes() const { return bytes_; }

 private:
  static std::size_t Cost(const StoredLine& line);
  std::size_t Slot(std::size_t i) const { return (start_ + i) % capacity_; }

  std::size_t capacity_;
  std::vector<StoredLine> ring_;
  std::size_t start_ = 0;  // slot of the oldest line
  std::size_t count_ = 0;
  std::int64_t end_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace mirravane
