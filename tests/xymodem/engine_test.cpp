// engine_test.cpp - the engine against itself and against scripted peers: a relay that
// damages and drops bytes at seeded rates, and the protocol's errors one at a time (CAN CAN,
// block numbers that jump, a repeated block, the fall-back to NAK, a silent receiver, files
// the receiver skips, YMODEM-g, the padding kept).
//
// Through the relay every transfer must end either with the file exactly right or failed with
// a reason and the file not finished as whole; how many fail is not asserted.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <random>
#include <thread>

#include "peer_fixture.h"
#include "xy_block.h"

namespace xytest {
namespace {

XY_OPTIONS Quick(ULONG variant) {
  XY_OPTIONS o;
  XyOptionsDefaults(&o, variant);
  o.start_wait = 10000;
  o.block_wait = 1500;
  o.char_wait = 200;
  return o;
}

struct Pair {
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
  ~Pair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  int fd[2] = {-1, -1};
};

// Copies bytes both ways between a and b, damaging each with probability rate (a changed
// byte, or a dropped one), until stop is set.
void Relay(int a, int b, double rate, unsigned seed, const std::atomic<bool>& stop) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> chance(0, 1);
  unsigned char buf[2048];
  while (!stop) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (poll(p, 2, 20) <= 0) continue;
    for (int i = 0; i < 2; i++) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n <= 0) return;
      std::string out;
      for (ssize_t k = 0; k < n; k++) {
        double c = chance(gen);
        if (c < rate / 2) continue;  // dropped
        out += static_cast<char>(c < rate ? buf[k] ^ (1 + gen() % 255) : buf[k]);
      }
      int to = i == 0 ? b : a;
      if (!out.empty() && write(to, out.data(), out.size()) < 0) return;
    }
  }
}

struct Transfer {
  ULONG send_rc = 99, recv_rc = 99;
  XY_PROGRESS send_xp{}, recv_xp{};
};

// The engine sending files.to_send on one thread and receiving into got on another, through a
// relay with the given damage.
Transfer Across(MemFiles& files, MemFiles& got, const XY_OPTIONS& so, const XY_OPTIONS& ro,
                double rate, unsigned seed) {
  Pair left, right;
  std::atomic<bool> stop{false};
  std::thread relay(Relay, left.fd[1], right.fd[0], rate, seed, std::cref(stop));
  Transfer t;
  std::thread receiver([&] {
    FdLine line(right.fd[1]);
    t.recv_rc = XyReceive(&line.io, &got.xf, &ro, "x.bin", &t.recv_xp);
  });
  {
    FdLine line(left.fd[0]);
    t.send_rc = XySend(&line.io, &files.xf, &so, &t.send_xp);
  }
  receiver.join();
  stop = true;
  relay.join();
  return t;
}

TEST(XyRelay, DamagedLinesEndRightOrFailWithAReason) {
  struct Row {
    ULONG variant;
    double rate;
  };
  // The sum of plain XMODEM misses two errors that cancel out, so its rate stays low enough
  // that a block rarely takes two.
  const Row rows[] = {{XY_CHECKSUM, 0.0005}, {XY_CRC, 0.002}, {XY_1K, 0.0005}, {XY_YMODEM, 0.0005}};
  ULONG damaged = 0, failed = 0;
  for (const Row& row : rows) {
    for (unsigned seed = 1; seed <= 3; seed++) {
      SCOPED_TRACE(testing::Message() << XyVariantName(row.variant) << " seed " << seed);
      MemFiles files, got;
      files.to_send.push_back({"a.bin", RandomBytes(9000 + seed * 777, seed)});
      if (row.variant == XY_YMODEM) files.to_send.push_back({"b.bin", RandomBytes(3000, seed)});
      Transfer t = Across(files, got, Quick(row.variant), Quick(row.variant), row.rate, seed);
      damaged += t.recv_xp.ulErrors + t.send_xp.ulErrors;
      failed += t.recv_rc != XY_DONE;
      // Whatever happened, a file finished as whole is exactly what was sent.
      for (std::size_t i = 0; i < got.received.size(); i++) {
        if (got.received[i].whole) {
          EXPECT_TRUE(got.received[i].data == files.to_send[i].data) << "file " << i;
        }
      }
      if (t.recv_rc == XY_DONE) {
        EXPECT_EQ(got.received.size(), files.to_send.size());
        for (const auto& r : got.received) {
          EXPECT_TRUE(r.whole);
        }
      } else {
        EXPECT_NE(t.recv_xp.szStatus[0], '\0') << "a failure says why";
        EXPECT_FALSE(!got.received.empty() && got.received.back().whole &&
                     got.received.size() == files.to_send.size())
            << "a failed transfer did not finish its last file as whole";
      }
      if (t.send_rc == XY_DONE && row.variant != XY_YMODEM) {
        EXPECT_EQ(t.recv_rc, XY_DONE) << "the sender saw its EOT answered";
      }
    }
  }
  EXPECT_GT(damaged, 0u) << "the relay damaged nothing the engine saw";
  std::printf("relay: %lu errors seen, %lu of %zu transfers failed\n", (unsigned long)damaged,
              (unsigned long)failed, std::size(rows) * 3);
}

TEST(XyRelay, YmodemGAndKeptPadding) {
  {
    MemFiles files, got;
    files.to_send.push_back({"g1.bin", RandomBytes(5000, 1)});
    files.to_send.push_back({"g2.bin", RandomBytes(1, 2)});
    Transfer t = Across(files, got, Quick(XY_YMODEM), Quick(XY_YMODEM_G), 0, 1);
    ASSERT_EQ(t.recv_rc, XY_DONE) << t.recv_xp.szStatus;
    EXPECT_EQ(t.send_rc, XY_DONE) << t.send_xp.szStatus;
    EXPECT_STREQ(t.send_xp.szProtocol, "YMODEM-g");
    ASSERT_EQ(got.received.size(), 2u);
    EXPECT_EQ(got.received[0].data, files.to_send[0].data);
    EXPECT_EQ(got.received[1].data, files.to_send[1].data);
  }
  {
    MemFiles files, got;
    files.to_send.push_back({"p.bin", RandomBytes(130, 3)});
    XY_OPTIONS keep = Quick(XY_CRC);
    keep.cut_sub = FALSE;
    Transfer t = Across(files, got, Quick(XY_CRC), keep, 0, 1);
    ASSERT_EQ(t.recv_rc, XY_DONE) << t.recv_xp.szStatus;
    EXPECT_EQ(got.received[0].data, XmodemPadded(files.to_send[0].data, false));
  }
  {
    MemFiles files, got;
    files.to_send.push_back({"s1.bin", RandomBytes(3000, 4)});
    files.to_send.push_back({"s2.bin", RandomBytes(10, 5)});
    got.create_result = XY_CREATE_SKIP;
    Transfer t = Across(files, got, Quick(XY_YMODEM), Quick(XY_YMODEM), 0, 1);
    EXPECT_EQ(t.recv_rc, XY_DONE) << "skipped files are no failure";
    EXPECT_EQ(t.send_rc, XY_DONE);
    EXPECT_TRUE(got.received.empty());
  }
}

// The engine receiving (or sending) on a thread while the test plays the other side byte by
// byte.
class XyScripted : public testing::Test {
 protected:
  void StartReceive(ULONG variant) {
    worker_ = std::thread([this, variant] {
      FdLine line(pair_.fd[1]);
      XY_OPTIONS o = Quick(variant);
      rc_ = XyReceive(&line.io, &files_.xf, &o, "x.bin", &xp_);
    });
  }
  void StartSend(ULONG variant, const std::string& data) {
    files_.to_send.push_back({"x.bin", data});
    worker_ = std::thread([this, variant] {
      FdLine line(pair_.fd[1]);
      XY_OPTIONS o = Quick(variant);
      o.retries = 3;
      rc_ = XySend(&line.io, &files_.xf, &o, &xp_);
    });
  }
  void TearDown() override {
    if (worker_.joinable()) worker_.join();
  }
  // Waits for a byte from the engine; -1 after 5 s.
  int Get(int ms = 5000) {
    pollfd p{pair_.fd[0], POLLIN, 0};
    unsigned char c;
    if (poll(&p, 1, ms) <= 0 || read(pair_.fd[0], &c, 1) != 1) return -1;
    return c;
  }
  void Put(const std::string& bytes) {
    ASSERT_EQ(write(pair_.fd[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Block(int number, const std::string& data, bool crc) {
    BYTE frame[XY_FRAME_MAX];
    std::string padded = data;
    padded.resize(128, '\x1A');
    ULONG n = XyFrameBlock(frame, static_cast<BYTE>(number),
                           reinterpret_cast<const BYTE*>(padded.data()), 128, crc);
    return std::string(reinterpret_cast<char*>(frame), n);
  }
  // Everything the engine still sends until it has been quiet for quiet_ms.
  std::string Rest(int quiet_ms = 700) {
    std::string out;
    for (int c; (c = Get(quiet_ms)) >= 0;) out += static_cast<char>(c);
    return out;
  }

  Pair pair_;
  MemFiles files_;
  std::thread worker_;
  ULONG rc_ = 99;
  XY_PROGRESS xp_{};
};

TEST_F(XyScripted, RepeatedBlockIsAckedAndDropped) {
  StartReceive(XY_CRC);
  EXPECT_EQ(Get(), 'C');
  Put(Block(1, "one", true));
  EXPECT_EQ(Get(), XY_ACK);
  Put(Block(1, "one", true));  // our ACK was "lost"
  EXPECT_EQ(Get(), XY_ACK);
  Put(Block(2, "two", true));
  EXPECT_EQ(Get(), XY_ACK);
  Put("\x04");
  EXPECT_EQ(Get(), XY_NAK) << "the first EOT of a file without size";
  Put("\x04");
  EXPECT_EQ(Get(), XY_ACK);
  worker_.join();
  EXPECT_EQ(rc_, XY_DONE) << xp_.szStatus;
  ASSERT_EQ(files_.received.size(), 1u);
  EXPECT_EQ(files_.received[0].data, std::string("one") + std::string(125, '\x1A') + "two");
  EXPECT_TRUE(files_.received[0].whole);
  EXPECT_EQ(xp_.ulRetries, 1u);
}

TEST_F(XyScripted, BlockNumbersThatJumpEndIt) {
  StartReceive(XY_CRC);
  EXPECT_EQ(Get(), 'C');
  Put(Block(1, "one", true));
  EXPECT_EQ(Get(), XY_ACK);
  Put(Block(3, "three", true));
  std::string rest = Rest();
  worker_.join();
  EXPECT_EQ(rc_, XY_FAILED);
  EXPECT_STREQ(xp_.szStatus, "Blocks out of order: 3 came where 2 was due");
  EXPECT_EQ(rest.substr(0, 8), std::string(8, '\x18'));
  EXPECT_FALSE(files_.received[0].whole);
}

TEST_F(XyScripted, TwoCanFromTheSenderEndItAtOnce) {
  StartReceive(XY_CRC);
  EXPECT_EQ(Get(), 'C');
  Put(Block(1, "one", true));
  EXPECT_EQ(Get(), XY_ACK);
  Put("\x18\x18");
  worker_.join();
  EXPECT_EQ(rc_, XY_CANCELLED);
  EXPECT_STREQ(xp_.szStatus, "Cancelled by the sender");
  EXPECT_FALSE(files_.received[0].whole);
}

TEST_F(XyScripted, DamagedBlockIsNakedAndTakenAgain) {
  StartReceive(XY_CRC);
  EXPECT_EQ(Get(), 'C');
  std::string bad = Block(1, "one", true);
  bad[10] ^= 0x40;
  Put(bad);
  EXPECT_EQ(Get(), XY_NAK);
  Put(Block(1, "one", true));
  EXPECT_EQ(Get(), XY_ACK);
  Put("\x04");
  EXPECT_EQ(Get(), XY_NAK);
  Put("\x04");
  EXPECT_EQ(Get(), XY_ACK);
  worker_.join();
  EXPECT_EQ(rc_, XY_DONE) << xp_.szStatus;
  EXPECT_EQ(files_.received[0].data, "one");
  EXPECT_EQ(xp_.ulErrors, 1u);
}

TEST_F(XyScripted, ReceiverFallsBackToNakAndSums) {
  StartReceive(XY_CRC);
  for (int i = 0; i < 3; i++) EXPECT_EQ(Get(), 'C') << "try " << i;  // then NAK
  EXPECT_EQ(Get(), XY_NAK);
  Put(Block(1, "sum", false));
  EXPECT_EQ(Get(), XY_ACK);
  Put("\x04");
  EXPECT_EQ(Get(), XY_NAK);
  Put("\x04");
  EXPECT_EQ(Get(), XY_ACK);
  worker_.join();
  EXPECT_EQ(rc_, XY_DONE) << xp_.szStatus;
  EXPECT_EQ(files_.received[0].data, "sum");
  EXPECT_STREQ(xp_.szProtocol, "XMODEM");
}

TEST_F(XyScripted, SenderFollowsTheRequestAndGivesUpOnSilence) {
  StartSend(XY_1K, std::string(2000, 'a'));
  Put("C");
  EXPECT_EQ(Get(), XY_STX) << "1K blocks where 'C' was asked";
  std::string rest = Rest(4000);  // no answer: sent again until its tries are spent
  worker_.join();
  EXPECT_EQ(rc_, XY_FAILED);
  EXPECT_STREQ(xp_.szStatus, "Block 1: no answer after 3 tries");
  EXPECT_NE(rest.find(std::string(8, '\x18') + std::string(8, '\b')), std::string::npos);
  EXPECT_EQ(files_.sent_whole, std::vector<bool>{false});
}

TEST_F(XyScripted, SenderUsesSumsWhenAskedWithNak) {
  StartSend(XY_1K, "abc");
  Put("\x15");
  std::string frame(1, static_cast<char>(Get()));
  while (frame.size() < 132) frame += static_cast<char>(Get());
  EXPECT_EQ(frame[0], XY_SOH);
  BYTE n;
  ULONG size;
  EXPECT_EQ(XyParseBlock(reinterpret_cast<const BYTE*>(frame.data()), 132, FALSE, &n, &size),
            static_cast<ULONG>(XY_BLOCK_OK));
  Put("\x18\x18");
  worker_.join();
  EXPECT_EQ(rc_, XY_CANCELLED);
  EXPECT_STREQ(xp_.szStatus, "Cancelled by the receiver");
}

}  // namespace
}  // namespace xytest
