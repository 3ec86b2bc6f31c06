// tcp_line.cpp - a raw TCP connection to a console server (tcp:HOST:PORT).
//
// Connects only to the address the user named, each resolved address in turn, with a bounded
// wait; then bytes pass unchanged both ways (no telnet negotiation, no keepalive probes).
// TCP_NODELAY keeps typed characters from waiting for more. Writes go through Send, so a peer
// that has gone gives EPIPE rather than killing the program with SIGPIPE.
#include "line/fd_line.h"
#include "line/line_kinds.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace mirravane {

namespace {

constexpr int kConnectTimeoutMs = 10000;

class TcpLine final : public FdLine {
 public:
  TcpLine(UniqueFd fd, SysIo& io, std::string name)
      : FdLine(std::move(fd), io, true), name_(std::move(name)) {}

  std::string Description() const override { return "tcp " + name_; }

  std::string Explain(const LineIo& io) const override {
    if (io.status == LineStatus::kClosed && (io.error == 0 || io.error == EPIPE))
      return Description() + ": the server closed the connection";
    return Line::Explain(io);
  }

 private:
  std::string name_;
};

// Connects one address without blocking past the timeout; returns 0 or the errno.
int ConnectOne(const addrinfo& ai, UniqueFd* out) {
  UniqueFd fd(socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (!fd.valid()) return errno;
  if (connect(fd.get(), ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return errno;
    pollfd p{fd.get(), POLLOUT, 0};
    int r;
    do r = poll(&p, 1, kConnectTimeoutMs);
    while (r < 0 && errno == EINTR);
    if (r < 0) return errno;
    if (r == 0) return ETIMEDOUT;
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return errno;
    if (so_error != 0) return so_error;
  }
  int one = 1;
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  *out = std::move(fd);
  return 0;
}

}  // namespace

std::unique_ptr<Line> OpenTcpLine(const std::string& host, const std::string& port, SysIo& io,
                                  std::string* error) {
  const bool v6 = host.find(':') != std::string::npos;
  const std::string name = (v6 ? "[" + host + "]" : host) + ":" + port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0) {
    *error = "tcp " + name + ": " + (r == EAI_SYSTEM ? ErrnoText(errno) : gai_strerror(r));
    return nullptr;
  }
  int last = EHOSTUNREACH;
  UniqueFd fd;
  for (addrinfo* ai = found; ai != nullptr && !fd.valid(); ai = ai->ai_next) {
    last = ConnectOne(*ai, &fd);
  }
  freeaddrinfo(found);
  if (!fd.valid()) {
    *error = "tcp " + name + ": cannot connect: " + ErrnoText(last);
    return nullptr;
  }
  return std::make_unique<TcpLine>(std::move(fd), io, name);
}

}  // namespace mirravane
