// sys_io.cpp - the real system calls behind SysIo.
//
// Nothing but the calls themselves: retries, waiting and error mapping belong to the lines, so
// that an injected fault meets exactly the code a real one would.
#include "line/sys_io.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace mirravane {

ssize_t SysIo::Read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }

ssize_t SysIo::Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

ssize_t SysIo::Send(int fd, const void* data, std::size_t size) {
  return ::send(fd, data, size, MSG_NOSIGNAL);
}

int SysIo::Poll(pollfd* fds, nfds_t count, int timeout_ms) {
  return ::poll(fds, count, timeout_ms);
}

int SysIo::Ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

int SysIo::SendBreak(int fd, int duration) { return ::tcsendbreak(fd, duration); }

SysIo& RealSysIo() {
  static SysIo real;
  return real;
}

}  // namespace mirravane
