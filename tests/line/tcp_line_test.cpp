// tcp_line_test.cpp - the TCP line against a real listener on 127.0.0.1.
//
// Bytes pass unchanged both ways; the server closing is reported as the line's end, on read
// and on write (EPIPE, never SIGPIPE); a refused connection names the line.
#include "line/line.h"
#include "line_test_util.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

namespace mirravane {
namespace {

using namespace mirravane::testing;

// A socket bound to 127.0.0.1 on a free port; listening only when asked.
struct Loopback {
  explicit Loopback(bool listening) : fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    EXPECT_EQ(getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port = ntohs(addr.sin_port);
    if (listening) {
      EXPECT_EQ(listen(fd.get(), 1), 0);
    }
  }
  std::string Address() const { return "tcp:127.0.0.1:" + std::to_string(port); }
  UniqueFd fd;
  int port = 0;
};

std::unique_ptr<Line> Connect(const std::string& text, std::string* error) {
  auto wanted = ParseLineChoice(text, {}, error);
  EXPECT_TRUE(wanted.has_value()) << *error;
  return wanted ? OpenLine(*wanted, error) : nullptr;
}

TEST(TcpLine, RoundTripThenServerCloses) {
  Loopback server(true);
  const auto data = AllByteValues(64);
  // The server echoes what it gets, then closes.
  std::thread echo([&] {
    UniqueFd peer(accept(server.fd.get(), nullptr, nullptr));
    ASSERT_TRUE(peer.valid());
    auto got = ReadFromFd(peer.get(), data.size());
    WriteToFd(peer.get(), got);
  });
  std::string error;
  auto line = Connect(server.Address(), &error);
  ASSERT_TRUE(line) << error;
  EXPECT_EQ(line->Description(), "tcp 127.0.0.1:" + std::to_string(server.port));
  ASSERT_TRUE(line->Write(data).ok());
  LineIo end;
  EXPECT_EQ(ReadToEnd(*line, &end), data);
  echo.join();
  EXPECT_EQ(end.status, LineStatus::kClosed);
  EXPECT_EQ(line->Explain(end), line->Description() + ": the server closed the connection");

  // Writing to the closed connection ends too: the first write may still be taken, then the
  // peer's reset makes the next fail. Reported, and the test process is not killed by SIGPIPE.
  LineIo io;
  for (int i = 0; i < 1000 && io.ok(); ++i) {
    io = line->Write(Bytes("after"));
    if (io.ok()) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // for the reset
  }
  EXPECT_EQ(io.status, LineStatus::kClosed) << line->Explain(io);
}

TEST(TcpLine, RefusedConnectionNamesTheLine) {
  Loopback closed(false);  // bound, not listening: connecting is refused
  std::string error;
  EXPECT_EQ(Connect(closed.Address(), &error), nullptr);
  EXPECT_EQ(error, "tcp 127.0.0.1:" + std::to_string(closed.port) +
                       ": cannot connect: Connection refused");
}

}  // namespace
}  // namespace mirravane
