// sys_io.h - the system-call edge of the descriptor-based lines.
//
// The lines read, write, poll and control their descriptors only through a SysIo, so a test
// can stand between a line and the kernel and return EINTR, EAGAIN, EIO or short counts, or see
// a break, DTR and RTS and the modem lines where a pty cannot show them. Each call behaves like
// the system call of the same name: a result and errno. The base class makes the real calls; a
// test derives from it and overrides what it wants to disturb. Stateless, so one serves many.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace mirravane {

class SysIo {
 public:
  virtual ~SysIo() = default;
  virtual ssize_t Read(int fd, void* buffer, std::size_t size);
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  // A write to a socket; a peer that is gone gives EPIPE instead of SIGPIPE.
  virtual ssize_t Send(int fd, const void* data, std::size_t size);
  virtual int Poll(pollfd* fds, nfds_t count, int timeout_ms);
  // ioctl with a pointer argument: TIOCMBIS, TIOCMBIC, TIOCMGET (int*), TIOCSWINSZ (winsize*).
  virtual int Ioctl(int fd, unsigned long request, void* arg);
  // tcsendbreak(3).
  virtual int SendBreak(int fd, int duration);
};

// The real calls; lives for the whole program.
SysIo& RealSysIo();

}  // namespace mirravane
