// session_log_test.cpp - the session log on real files: every byte as received, appended, each
// line stamped when asked, written out within a second and from the signal handlers' flush, and
// a full disk (a real tmpfs) stopping the log with its reason while the caller goes on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log/session_log.h"
#include "private_disk.h"

namespace mirravane {
namespace {

// Runs a SessionLog against real files and compares what reaches the disk with what was written.
// Each test gets a new temporary folder, opens a log on a path inside it, feeds bytes through the
// static Write helper and reads the file back with Contents. Some read-backs happen while the log
// is still open, so they see only what it has already handed to the file.
class SessionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mirravane-log-XXXXXX";
    // mkdtemp replaces the X's in place, hence the writable array; a fatal failure here keeps the
    // test body from running.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/session.log";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(SessionLog& log, const std::string& bytes) {
    // The size travels with the pointer, so zero bytes inside the string are passed on too.
    log.Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  std::string dir_, path_;
};

TEST_F(SessionLogTest, EveryByteIsAppendedExactlyAsReceived) {
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the log opens the file.
  std::ofstream(path_, std::ios::binary) << "earlier session\n";
  std::string all;
  for (int round = 0; round < 300; ++round)  // past the buffer, so writes happen on the way
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  SessionLog log;
  std::string error;
  ASSERT_TRUE(log.Open(path_, false, &error)) << error;
  std::mt19937 rng(3);
  for (std::size_t at = 0; at < all.size();) {
    // Pieces are 1 to 700 bytes, cut to what remains; the fixed seed repeats the same splits on
    // each run.
    std::size_t n = std::min<std::size_t>(all.size() - at, rng() % 700 + 1);
    Write(log, all.substr(at, n));
    at += n;
  }
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(Contents(path_), "earlier session\n" + all);

  // A new path is needed because the stream above, not the log, created the first file and set its
  // mode.
  const std::string fresh = dir_ + "/fresh.log";
  ASSERT_TRUE(log.Open(fresh, false, &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "what a device says may be private";
  EXPECT_FALSE(log.Open(dir_ + "/no/such/folder.log", false, &error));
  EXPECT_NE(error.find("no/such/folder.log: No such file or directory"), std::string::npos)
      << error;
}

TEST_F(SessionLogTest, TimestampsStartEveryLineAndLeaveTheBytesAlone) {
  SessionLog log;
  std::string error;
  ASSERT_TRUE(log.Open(path_, true, &error)) << error;
  // The line begun by "b" ends in the next write, so a stamp must follow line starts, not calls.
  for (const char* piece : {"a\r\nb", "\r\n", "c\n\n", "d"}) Write(log, piece);
  ASSERT_TRUE(log.Close());
  const std::string text = Contents(path_);
  const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
  std::vector<std::string> lines;
  std::string rest;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // Without a final newline, as after "d", npos makes substr take the rest.
    std::string line = text.substr(at, end == std::string::npos ? end : end - at + 1);
    at += line.size();
    // The stamp is 10 + 1 + 12 + 1 = 24 characters; a shorter line would make substr(24) throw.
    ASSERT_GE(line.size(), 24u) << line;
    EXPECT_TRUE(std::regex_match(line.substr(0, 24), stamp)) << line;
    lines.push_back(line.substr(24));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"a\r\n", "b\r\n", "c\n", "\n", "d"}));
}

TEST_F(SessionLogTest, WhatWaitsIsWrittenWithinASecondAndByTheSignalHandlersFlush) {
  SessionLog log;
  std::string error;
  ASSERT_TRUE(log.Open(path_, false, &error)) << error;
  Write(log, "first");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  log.Tick();
  EXPECT_EQ(Contents(path_), "first");
  Write(log, " second");
  // Called directly, with no signal raised and no log passed: it has to find the open log itself.
  FlushAllLogs();
  EXPECT_EQ(Contents(path_), "first second");
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(Contents(path_), "first second") << "nothing written twice";
}

TEST_F(SessionLogTest, AFullDiskStopsTheLogWithItsReason) {
  testsupport::PrivateDisk disk(dir_, 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no private tmpfs here (" << disk.why() << ")";
  // Declared after the disk, so it is destroyed first.
  SessionLog log;
  std::string error;
  ASSERT_TRUE(log.Open(path_, false, &error)) << error;
  // Filled only after Open, so that the write fails and not the opening.
  ASSERT_TRUE(disk.Fill());
  Write(log, std::string(200 * 1024, 'x'));  // more than the buffer: it must write, and fails
  EXPECT_FALSE(log.Flush());
  EXPECT_TRUE(log.failed());
  EXPECT_FALSE(log.is_open());
  EXPECT_EQ(log.error(), path_ + ": No space left on device");
  Write(log, "after");  // the caller goes on; the log takes nothing more
  EXPECT_FALSE(log.Close());
  EXPECT_EQ(log.error(), path_ + ": No space left on device") << "the first reason stays";
}

}  // namespace
}  // namespace mirravane
