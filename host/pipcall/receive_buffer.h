// receive_buffer.h - the host's bounded buffer of bytes received from the line.
//
// The loop fills it without blocking and only as far as it has room; a full buffer means the
// host stops reading, so the line's own flow control holds the remote side and nothing is
// discarded. The plug-in drains it through ioSerQueryAvail / ioSerGetChar. Its storage is left
// untouched until bytes arrive, so a session that receives little never pays for all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace mirravane {

class ReceiveBuffer {
 public:
  explicit ReceiveBuffer(std::size_t capacity = 64 * 1024)
      : data_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), capacity_(capacity) {}

  std::size_t size() const { return size_; }
  std::size_t room() const { return capacity_ - size_; }
  bool empty() const { return size_ == 0; }

  // The free space as at most two contiguous spans; Commit(n) after writing n bytes into them.
  std::span<std::uint8_t> WritableSpan();
  void Commit(std::size_t n);

  void Push(std::span<const std::uint8_t> bytes);  // drops nothing: stops at room()
  // Puts bytes back in front, so the next Pop returns bytes[0]; what does not fit in room() is
  // dropped from their end. How many were put back.
  std::size_t Unget(std::span<const std::uint8_t> bytes);
  // The next byte, or -1 when empty.
  int Pop();

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t capacity_;
  std::size_t head_ = 0;  // next byte to pop
  std::size_t size_ = 0;
};

}  // namespace mirravane
