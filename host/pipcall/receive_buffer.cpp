// receive_buffer.cpp - a ring of bytes.
#include "pipcall/receive_buffer.h"

#include <algorithm>

namespace mirravane {

std::span<std::uint8_t> ReceiveBuffer::WritableSpan() {
  if (room() == 0) return {};
  // With capacity 8, head_ 6 and size_ 4, tail is 2 and the free run is bytes 2 to 5. With head_ 2
  // and size_ 3, tail is 5 and only 3 of the 5 free bytes are contiguous.
  std::size_t tail = (head_ + size_) % capacity_;
  // Not full here, so tail == head_ only when empty.
  std::size_t contiguous = tail >= head_ ? capacity_ - tail : head_ - tail;
  return {data_.get() + tail, std::min(contiguous, room())};
}

void ReceiveBuffer::Commit(std::size_t n) { size_ += std::min(n, room()); }

void ReceiveBuffer::Push(std::span<const std::uint8_t> bytes) {
  // A second round is needed when the free space wraps past the end of the storage.
  while (!bytes.empty()) {
    std::span<std::uint8_t> space = WritableSpan();
    if (space.empty()) return;
    std::size_t n = std::min(space.size(), bytes.size());
    std::copy_n(bytes.begin(), n, space.begin());
    Commit(n);
    bytes = bytes.subspan(n);
  }
}

std::size_t ReceiveBuffer::Unget(std::span<const std::uint8_t> bytes) {
  const std::size_t n = std::min(bytes.size(), room());
  // Going backwards puts bytes[0] in last, right at head_.
  for (std::size_t i = n; i-- > 0;) {
    // Adding capacity_ - 1 steps back one place without going below zero: 0 becomes 7 when the
    // capacity is 8.
    head_ = (head_ + capacity_ - 1) % capacity_;
    data_[head_] = bytes[i];
    ++size_;
  }
  return n;
}

int ReceiveBuffer::Pop() {
  if (size_ == 0) return -1;
  int b = data_[head_];
  head_ = (head_ + 1) % capacity_;
  --size_;
  return b;
}

}  // namespace mirravane
