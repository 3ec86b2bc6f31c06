// scrollback.cpp - the ring of kept lines and its accounting.
//
// The ring grows with its lines up to its capacity, then the newest takes the oldest's slot.
// Each line's text and runs are trimmed to size as they come in, and bytes() adds up what
// the kept lines hold, so a test can see memory follow the line count.
#include "terminal/scrollback.h"

#include <utility>

namespace mirravane {

std::size_t Scrollback::Cost(const StoredLine& line) {
  return sizeof(StoredLine) + line.text.capacity() + line.runs.capacity() * sizeof(StoredLine::Run);
}

void Scrollback::Push(StoredLine line) {
  ++end_;
  if (capacity_ == 0) return;
  line.text.shrink_to_fit();
  line.runs.shrink_to_fit();
  bytes_ += Cost(line);
  if (count_ == capacity_) {  // full: the newest takes the oldest's slot
    bytes_ -= Cost(ring_[start_]);
    ring_[start_] = std::move(line);
    start_ = Slot(1);
    return;
  }
  std::size_t slot = Slot(count_);
  if (slot == ring_.size())
    ring_.push_back(std::move(line));
  else
    ring_[slot] = std::move(line);
  ++count_;
}

bool Scrollback::PopNewest(StoredLine* line) {
  if (count_ == 0) return false;
  StoredLine& newest = ring_[Slot(count_ - 1)];
  bytes_ -= Cost(newest);
  *line = std::move(newest);
  newest = StoredLine{};
  --count_;
  --end_;
  return true;
}

const StoredLine& Scrollback::at(std::int64_t n) const {
  return ring_[Slot(static_cast<std::size_t>(n - first()))];
}

}  // namespace mirravane
