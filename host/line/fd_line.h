// fd_line.h - what every descriptor-based line shares: non-blocking reads, waiting writes.
//
// The descriptor is non-blocking; Read returns what is there, Write loops over short writes,
// EINTR and EAGAIN (waiting in poll for POLLOUT) until every byte is out or the line has ended.
// All system calls go through the SysIo seam. It never drops a byte: a failure reports how many
// bytes went out before it.
#pragma once

#include "line/line.h"
#include "line/sys_io.h"
#include "line/unique_fd.h"

namespace mirravane {

class FdLine : public Line {
 public:
  int Fd() const override { return fd_.get(); }
  LineIo Read(std::span<std::byte> buffer) override;

 protected:
  // socket: writes use SysIo::Send (no SIGPIPE).
  FdLine(UniqueFd fd, SysIo& io, bool socket) : fd_(std::move(fd)), io_(io), socket_(socket) {}
  LineIo DoWrite(std::span<const std::byte> data, int stall_ms) override;
  void CloseFd() { fd_.Reset(); }
  SysIo& io() const { return io_; }

 private:
  enum class Wait { kWritable, kTimedOut, kHangup, kFailed };
  Wait WaitWritable(int stall_ms, int* error);

  UniqueFd fd_;
  SysIo& io_;
  bool socket_;
};

// The result for an errno that ended a read or write: kClosed when the other side went away.
LineIo EndedBy(int error, std::size_t count);

}  // namespace mirravane
