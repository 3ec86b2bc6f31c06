// tcp_line.cpp - a raw TCP connection to a console server (tcp:HOST:PORT).
//
// Connects only to the address the user named (tcp_connect.h); then bytes pass unchanged both
// ways (no telnet negotiation, no keepalive probes). Writes go through Send, so a peer that has
// gone gives EPIPE rather than killing the program with SIGPIPE.
#include "line/fd_line.h"
#include "line/line_kinds.h"
#include "line/tcp_connect.h"

#include <cerrno>

namespace mirravane {

namespace {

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

}  // namespace

std::unique_ptr<Line> OpenTcpLine(const std::string& host, const std::string& port, SysIo& io,
                                  std::string* error) {
  UniqueFd fd = ConnectTcp("tcp", host, port, error);
  if (!fd.valid()) return nullptr;
  return std::make_unique<TcpLine>(std::move(fd), io, TcpName(host, port));
}

}  // namespace mirravane
