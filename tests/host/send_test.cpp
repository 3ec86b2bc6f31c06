// send_test.cpp - uploads end to end through the real mirravane: a real pty as the device, a
// program on a pty as the remote side, the built-in device, Ctrl-C and a peer that goes away.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <os2.h>

#include "host_process.h"
#include "pty_peer.h"

namespace hosttest {
namespace {

using Clock = std::chrono::steady_clock;

class SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-send-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ini_ = "USER_INI=" + dir_ + "/user.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The plug-in's settings, stored where its pipInit loads them.
  void StoreSettings(int32_t delay, uint32_t echo) {
    setenv("USER_INI", (dir_ + "/user.ini").c_str(), 1);
    unsigned char block[12] = {};
    std::memcpy(block, &delay, 4);
    std::memcpy(block + 4, &echo, 4);
    ASSERT_TRUE(
        PrfWriteProfileData(HINI_USERPROFILE, "Mirravane PIPs", "Ascii by T.Wendlow", block, 12));
    unsetenv("USER_INI");
  }
  std::string File(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string dir_, ini_;
};

using testsupport::PtyPeer;  // the host opens its slave as its serial device

TEST_F(SendTest, BytesArriveAsTheFileWithLineFeedsAsCarriageReturnsPacedByTheDelay) {
  StoreSettings(5, 0);
  std::string content = "print(1)\nx = 'a\tb'\r\n\n";
  std::string file = File("up.py", content);
  PtyPeer peer;
  std::string got;
  std::vector<Clock::time_point> arrivals;
  std::thread reader([&] {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (got.size() < content.size() - 1 && Clock::now() < deadline) {
      pollfd p{peer.master(), POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[64];
      ssize_t n = read(peer.master(), buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) arrivals.push_back(Clock::now());
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  Result r = RunHost({"--line", peer.slave(), "send", file}, {ini_});
  reader.join();
  ASSERT_EQ(r.status, 0) << r.err;
  // Text mode reads CR LF as LF, and every LF goes out as CR.
  EXPECT_EQ(got, "print(1)\rx = 'a\tb'\r\r");
  ASSERT_EQ(arrivals.size(), got.size());
  // The stamps are taken when this reader wakes, so the first one may be late by the
  // reader's own wake-up; 2 ms of slack covers that and still catches one pause too few
  // or every pause a millisecond short.
  EXPECT_GE(arrivals.back() - arrivals.front(),
            std::chrono::milliseconds(5 * (static_cast<int>(got.size()) - 1) - 2))
      << "no pause shorter than the delay";
  EXPECT_NE(r.err.find("mirravane: sent 20 bytes of " + file), std::string::npos) << r.err;
}

TEST_F(SendTest, BinaryKeepsCarriageReturnLineFeedAsTwoCarriageReturns) {
  StoreSettings(0, 0);
  PtyPeer peer;
  std::string file = File("crlf.txt", "a\r\nb");
  Result r = RunHost({"--line", peer.slave(), "--binary", "send", file}, {ini_});
  ASSERT_EQ(r.status, 0) << r.err;
  char buf[16];
  ssize_t n = read(peer.master(), buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "a\r\rb");
}

TEST_F(SendTest, EchoFromTheRemoteReachesTheScreen) {
  StoreSettings(1, 1);
  std::string file = File("echo.txt", "hi\nthere\n");
  // The remote program answers every line it reads (lines end in CR on the wire).
  Result r = RunHost(
      {"--line", "exec-raw:perl -e '$/=\"\\r\"; $|=1; while(<STDIN>){chomp; print \"got:$_\\n\"}'",
       "send", file},
      {ini_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("got:hi"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("got:there"), std::string::npos) << r.out;
}

TEST_F(SendTest, TheBuiltInDeviceEchoesWhatItGets) {
  StoreSettings(0, 1);
  Result r = RunHost({"send", File("a.txt", "one\ntwo\n")}, {ini_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "one\r\ntwo\r\n");
}

TEST_F(SendTest, FailuresAreReportedInOneLine) {
  StoreSettings(1, 0);
  std::string big = File("big.txt", std::string(3000, 'x'));
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const Row rows[] = {
      {{"--line", "exec-raw:head -c 50 >/dev/null", "send", big},
       "mirravane: line failed after "},  // the pty may hold a few more
      {{"send", dir_ + "/missing.txt"}, "mirravane: cannot open " + dir_ + "/missing.txt: "},
      {{"send", dir_}, "mirravane: cannot open "},
      {{"--line", "tcp:127.0.0.1:1", "send", big}, "mirravane: "},
      {{"--line", "/nonexistent/tty", "send", big}, "mirravane: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[row.args.size() - 1]);
    auto start = Clock::now();
    Result r = RunHost(row.args, {ini_}, 30);
    EXPECT_NE(r.status, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "no hang";
    EXPECT_EQ(r.err.rfind(row.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(SendTest, CtrlCCancelsLikeTheCancelButton) {
  StoreSettings(20, 0);
  std::string big = File("slow.txt", std::string(500, 'y'));
  // The upload lasts 10 s; 1.5 s in, the program is past its start-up even on a loaded machine.
  Result r = RunHostWithSignal({"send", big}, {ini_}, SIGINT, 1500);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("mirravane: upload cancelled after "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace hosttest
