// pty_line_test.cpp - the pty line against a program-side peer on its slave.
//
// Every byte value must pass unchanged both ways (a cooked slave would not); a peer that
// reads slowly must make writes wait, not lose bytes; a peer may detach and reattach, and the
// line knows whether one is there.
#include "line/line.h"
#include "line/sys_io.h"
#include "line_test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace mirravane {
namespace {

using namespace mirravane::testing;

std::unique_ptr<Line> OpenPty(SysIo& io = RealSysIo()) {
  std::string error;
  auto line = OpenLine(ParamsOf(LineKind::kPty), &error, io);
  EXPECT_NE(line, nullptr) << error;
  return line;
}

int OpenPeer(const Line& line) {
  int fd = open(line.AttachPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << line.AttachPath();
  return fd;
}

TEST(PtyLine, NamesItsSlave) {
  auto line = OpenPty();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->AttachPath().starts_with("/dev/pts/")) << line->AttachPath();
  EXPECT_EQ(line->Description(), "pty " + line->AttachPath());
  EXPECT_EQ(line->Baud(), 0u);
  EXPECT_EQ(line->SendBreak().status, LineStatus::kUnsupported);
}

TEST(PtyLine, EveryByteValuePassesBothWays) {
  auto line = OpenPty();
  ASSERT_TRUE(line);
  UniqueFd peer(OpenPeer(*line));
  const auto data = AllByteValues(8);

  ASSERT_TRUE(line->Write(data).ok());
  EXPECT_EQ(ReadFromFd(peer.get(), data.size()), data);

  WriteToFd(peer.get(), data);
  EXPECT_EQ(ReadFromLine(*line, data.size()), data);
}

// Counts the waits for room and lets a test act once the writer is waiting.
class WatchedSysIo : public SysIo {
 public:
  int Poll(pollfd* fds, nfds_t count, int timeout_ms) override {
    ++waits;
    waiting = true;
    waiting.notify_all();
    return SysIo::Poll(fds, count, timeout_ms);
  }
  std::atomic<int> waits{0};
  std::atomic<bool> waiting{false};
};

TEST(PtyLine, SlowPeerMakesWritesWaitAndLosesNothing) {
  WatchedSysIo io;
  auto line = OpenPty(io);
  ASSERT_TRUE(line);
  UniqueFd peer(OpenPeer(*line));
  const auto data = Pattern(64 * 1024);

  // Nobody reads: with no time allowed to wait, the write stops where the pty is full.
  LineIo first = line->Write(data, 0);
  ASSERT_EQ(first.status, LineStatus::kTimedOut);
  EXPECT_GT(first.count, 1000u);
  EXPECT_LT(first.count, data.size());

  // The reader starts only once a WriteByte is waiting for room, then drains slowly.
  io.waiting = false;
  io.waits = 0;
  std::vector<std::byte> got;
  std::thread reader([&] {
    io.waiting.wait(false);
    std::vector<std::byte> chunk(256);
    while (got.size() < data.size() && WaitReadable(peer.get())) {
      ssize_t n = read(peer.get(), chunk.data(), chunk.size());
      if (n <= 0) break;
      got.insert(got.end(), chunk.begin(), chunk.begin() + n);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  for (std::size_t i = first.count; i < data.size(); ++i) {
    LineIo io_byte = line->WriteByte(static_cast<std::uint8_t>(data[i]), kHangGuardMs);
    ASSERT_TRUE(io_byte.ok()) << line->Explain(io_byte) << " at byte " << i;
    ASSERT_EQ(io_byte.count, 1u);
  }
  reader.join();
  EXPECT_GE(io.waits.load(), 1);
  EXPECT_EQ(got, data);
}

TEST(PtyLine, PeerMayDetachAndAttachAgain) {
  auto line = OpenPty();
  ASSERT_TRUE(line);
  {
    UniqueFd first(OpenPeer(*line));
    WriteToFd(first.get(), Bytes("hello"));
    EXPECT_EQ(ReadFromLine(*line, 5), Bytes("hello"));
  }
  // Detached: the line stays up, and what is sent now waits for the next peer.
  std::byte buffer[16];
  LineIo io = line->Read(buffer);
  EXPECT_TRUE(io.ok());
  EXPECT_EQ(io.count, 0u);
  ASSERT_TRUE(line->Write(Bytes("later")).ok());

  UniqueFd second(OpenPeer(*line));
  EXPECT_EQ(ReadFromFd(second.get(), 5), Bytes("later"));
}

TEST(PtyLine, KnowsWhetherAPeerIsAttached) {
  auto line = OpenPty();
  ASSERT_TRUE(line);
  EXPECT_FALSE(line->PeerAttached()) << "the line's own hold on the slave is no peer";
  {
    UniqueFd peer(OpenPeer(*line));
    EXPECT_TRUE(line->PeerAttached());
    UniqueFd copy(dup(peer.get()));
    peer.Reset();
    EXPECT_TRUE(line->PeerAttached()) << "a copy of the descriptor still holds the slave";
  }
  EXPECT_FALSE(line->PeerAttached());
  UniqueFd reader(open(line->AttachPath().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  EXPECT_TRUE(line->PeerAttached());
  reader.Reset();
  EXPECT_FALSE(line->PeerAttached());
}

// What was just written counts as unread at once: the kernel moves it to the slave's input a
// little later, and a count taken before that must not tell the host the peer has read it
// (the line would close and drop it). Many rounds, since the count is usually asked too soon.
TEST(PtyLine, CountsBytesJustWrittenAsUnreadUntilThePeerReadsThem) {
  auto line = OpenPty();
  ASSERT_TRUE(line);
  UniqueFd peer(OpenPeer(*line));
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(line->Write(Bytes("attach\r")).ok());
    ASSERT_EQ(line->UnreadByPeer(), 7u);
    ASSERT_EQ(ReadFromFd(peer.get(), 7), Bytes("attach\r"));
    ASSERT_EQ(line->UnreadByPeer(), 0u);
  }
}

// Another program opens the slave later, on its own time, and then goes.
TEST(PtyLine, SeesAPeerProgramThatOpensLate) {
  auto line = OpenPty();
  ASSERT_TRUE(line);
  const std::string script =
      "sleep 0.2; exec 3<>" + line->AttachPath() + "; printf here >&3; exec sleep 60";
  pid_t peer = fork();
  ASSERT_GE(peer, 0);
  if (peer == 0) {
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_FALSE(line->PeerAttached());
  EXPECT_EQ(ReadFromLine(*line, 4), Bytes("here"));
  EXPECT_TRUE(line->PeerAttached());
  kill(peer, SIGKILL);
  waitpid(peer, nullptr, 0);
  EXPECT_FALSE(line->PeerAttached());
}

}  // namespace
}  // namespace mirravane
