// fd_line.cpp - the read and write loops of the descriptor-based lines.
//
// Writes wait in poll while the kernel's buffer is full; a hangup seen by poll is confirmed by
// one more write, whose errno then says why. Reads never wait. Errors are mapped once, here, so
// every line ends the same way for the host.
#include "line/fd_line.h"

#include <cerrno>
#include <chrono>

namespace mirravane {

LineIo EndedBy(int error, std::size_t count) {
  switch (error) {
    case EPIPE:
    case ECONNRESET:
    case EIO:
    case ENXIO:
    case ENODEV:
      return {count, LineStatus::kClosed, error};
    default:
      return {count, LineStatus::kFailed, error};
  }
}

LineIo FdLine::Read(std::span<std::byte> buffer) {
  if (buffer.empty()) return {};
  for (;;) {
    ssize_t n = io_.Read(fd_.get(), buffer.data(), buffer.size());
    if (n > 0) return {static_cast<std::size_t>(n)};
    if (n == 0) return {0, LineStatus::kClosed, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return EndedBy(errno, 0);
  }
}

LineIo FdLine::DoWrite(std::span<const std::byte> data, int stall_ms) {
  std::size_t done = 0;
  bool hangup = false;
  while (done < data.size()) {
    const std::byte* from = data.data() + done;
    std::size_t left = data.size() - done;
    ssize_t n = socket_ ? io_.Send(fd_.get(), from, left) : io_.Write(fd_.get(), from, left);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      hangup = false;
      continue;
    }
    int error = n == 0 ? EAGAIN : errno;  // a write of 0 bytes: treat as full
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) return EndedBy(error, done);
    if (hangup) return {done, LineStatus::kClosed, 0};  // hung up and still not writable
    switch (WaitWritable(stall_ms, &error)) {
      case Wait::kWritable:
        break;
      case Wait::kHangup:
        hangup = true;
        break;
      case Wait::kTimedOut:
        return {done, LineStatus::kTimedOut, 0};
      case Wait::kFailed:
        return EndedBy(error, done);
    }
  }
  return {done};
}

FdLine::Wait FdLine::WaitWritable(int stall_ms, int* error) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(stall_ms < 0 ? 0 : stall_ms);
  for (;;) {
    int timeout = -1;
    if (stall_ms >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p{fd_.get(), POLLOUT, 0};
    int r = io_.Poll(&p, 1, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return Wait::kFailed;
    }
    if (r == 0) return Wait::kTimedOut;
    if (p.revents & POLLNVAL) {
      *error = EBADF;
      return Wait::kFailed;
    }
    if (p.revents & POLLOUT) return Wait::kWritable;
    if (p.revents & (POLLERR | POLLHUP)) return Wait::kHangup;
    return Wait::kWritable;  // woken for no reason we know: let write say
  }
}

}  // namespace mirravane
