// outgoing_queue.h - bytes for the line that it has not taken yet, in the order they came.
//
// The terminal never waits for the line: what is typed (and the terminal's answers) goes in
// here and out as fast as the line takes it, a write that does not wait each time the loop
// finds the line writable. The queue is bounded, so a line that takes nothing (a remote that
// stopped reading, flow control held) cannot make it grow without end; what does not fit is
// refused whole, never cut, so the caller can say so and nothing goes out half.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "line/line.h"

namespace mirravane {

class OutgoingQueue {
 public:
  explicit OutgoingQueue(std::size_t capacity) : capacity_(capacity) {}

  std::size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const { return capacity_; }

  // Appends all of bytes, or nothing (false) when they do not fit beside what is held.
  bool Push(std::string_view bytes) {
    if (bytes.size() > capacity_ - size()) return false;
    bytes_.append(bytes);
    return true;
  }

  // Writes what the line takes now, without waiting, and keeps the rest. The result is the
  // line's: ended() when the line is over (what is held stays, for the caller to count).
  // sent, when given, sees the bytes that went out.
  LineIo Drain(Line& line, const std::function<void(std::string_view)>& sent = {}) {
    if (empty()) return {};
    std::string_view held = std::string_view(bytes_).substr(head_);
    LineIo io = line.Write(std::as_bytes(std::span(held.data(), held.size())), 0);
    if (sent && io.count > 0) sent(held.substr(0, io.count));
    head_ += io.count;
    if (head_ == bytes_.size()) {
      bytes_.clear();
      head_ = 0;
    } else if (head_ >= bytes_.size() / 2) {  // keeps the copy work linear in what is sent
      bytes_.erase(0, head_);
      head_ = 0;
    }
    return io;
  }

  void Clear() {
    bytes_.clear();
    head_ = 0;
  }

 private:
  std::size_t capacity_;
  std::string bytes_;
  std::size_t head_ = 0;  // bytes_ before it went out already
};

}  // namespace mirravane
