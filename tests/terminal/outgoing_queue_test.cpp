// outgoing_queue_test.cpp - the bounded queue of bytes for the line, against a real pty whose
// peer stops reading and starts again: nothing waits, nothing is cut, lost or reordered.
#include "terminal/outgoing_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "line/unique_fd.h"

namespace mirravane {
namespace {

std::unique_ptr<Line> OpenPty() {
  LineChoice wanted;
  wanted.kind = LineKind::kPty;
  std::string error;
  std::unique_ptr<Line> line = OpenLine(wanted, &error);
  EXPECT_NE(line, nullptr) << error;
  return line;
}

// Reads what the peer has within a generous bound, up to want bytes.
std::string ReadPeer(int fd, std::size_t want) {
  std::string got;
  char buf[4096];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

std::string Numbered(std::size_t from, std::size_t count) {
  std::string s;
  for (std::size_t i = from; i < from + count; ++i) s += std::to_string(i) + ",";
  return s;
}

TEST(OutgoingQueue, RefusesWholeWhatDoesNotFit) {
  struct Case {
    std::size_t held, pushed;
    bool fits;
  } cases[] = {{0, 8, true}, {0, 9, false}, {5, 3, true}, {5, 4, false}, {8, 0, true}};
  for (const Case& c : cases) {
    OutgoingQueue q(8);
    ASSERT_TRUE(q.Push(std::string(c.held, 'a')));
    EXPECT_EQ(q.Push(std::string(c.pushed, 'b')), c.fits) << c.held << " + " << c.pushed;
    EXPECT_EQ(q.size(), c.held + (c.fits ? c.pushed : 0)) << "refused bytes are not kept in part";
  }
}

TEST(OutgoingQueue, NeverWaitsForAPeerThatStoppedAndLosesNothingWhenItReadsAgain) {
  std::unique_ptr<Line> line = OpenPty();
  ASSERT_TRUE(line);
  UniqueFd peer(open(line->AttachPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(peer.get(), 0);
  OutgoingQueue q(1 << 20);
  std::string sent;
  // Far more than a pty holds, pushed and drained in small pieces as a person types.
  for (std::size_t i = 0; i < 60000; i += 100) {
    std::string piece = Numbered(i, 100);
    ASSERT_TRUE(q.Push(piece));
    sent += piece;
    LineIo io = q.Drain(*line);  // must come back at once, with the rest held
    ASSERT_FALSE(io.ended());
  }
  ASSERT_GT(q.size(), 0u) << "the peer read nothing, so the pty must be full";
  std::string got;
  while (!q.empty()) {
    got += ReadPeer(peer.get(), 1);
    ASSERT_FALSE(q.Drain(*line).ended());
  }
  got += ReadPeer(peer.get(), sent.size() - got.size());
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "every byte, in the order pushed";
}

}  // namespace
}  // namespace mirravane
