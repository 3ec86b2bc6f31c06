// tcp_connect.cpp - resolving and connecting, each address with a bounded wait.
//
// A non-blocking connect waited for in poll, so a host that drops packets costs at most the
// timeout per address and never hangs the program; the first address that answers is used.
#include "line/tcp_connect.h"

#include "line/line_kinds.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace mirravane {
namespace {

constexpr int kConnectTimeoutMs = 10000;

// Connects one address without blocking past the timeout; returns 0 or the errno.
int ConnectOne(const addrinfo& ai, UniqueFd* out) {
  UniqueFd fd(socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (!fd.valid()) return errno;
  if (connect(fd.get(), ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return errno;
    pollfd p[2] = {{fd.get(), POLLOUT, 0}, {LineStopFd(), POLLIN, 0}};
    int r;
    do r = poll(p, p[1].fd >= 0 ? 2 : 1, kConnectTimeoutMs);
    while (r < 0 && errno == EINTR);
    if (r < 0) return errno;
    if (r == 0) return ETIMEDOUT;
    if (p[0].revents == 0) return ECANCELED;  // the user stopped the wait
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

std::string TcpName(const std::string& host, const std::string& port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + port;
}

UniqueFd ConnectTcp(const std::string& kind, const std::string& host, const std::string& port,
                    std::string* error) {
  const std::string name = kind + " " + TcpName(host, port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0) {
    *error = name + ": " + (r == EAI_SYSTEM ? ErrnoText(errno) : gai_strerror(r));
    return UniqueFd();
  }
  int last = EHOSTUNREACH;
  UniqueFd fd;
  for (addrinfo* ai = found; ai != nullptr && !fd.valid() && last != ECANCELED; ai = ai->ai_next) {
    last = ConnectOne(*ai, &fd);
  }
  freeaddrinfo(found);
  if (!fd.valid())
    *error = name + (last == ECANCELED ? ": stopped while connecting"
                                       : ": cannot connect: " + ErrnoText(last));
  return fd;
}

}  // namespace mirravane
