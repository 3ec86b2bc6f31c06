// session_log_test.cpp - the session log on real files: every byte as received, appended, each
// line stamped when asked, written out within a second and from the signal handlers' flush, and
// a full disk (a real tmpfs) stopping the log with its reason while the caller goes on; on real
// FIFOs: one nobody reads is refused at once, a reader that stops reading never holds a write
// and stops the log with its reason, one that reads late still gets every byte at Close.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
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

// A FIFO in the test's folder and its reading end, opened without waiting for a writer.
class Fifo {
 public:
  explicit Fifo(const std::string& path) : path_(path) {
    if (mkfifo(path.c_str(), 0600) != 0) path_.clear();
  }
  ~Fifo() { StopReading(); }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  bool made() const { return !path_.empty(); }
  bool StartReading() {
    reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return reader_ >= 0;
  }
  // What the writer has put in, until it closes or within a generous bound.
  std::string ReadAll() {
    std::string got;
    char buf[65536];
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd p{reader_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = read(reader_, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      if (n == 0) break;  // the writer closed
    }
    return got;
  }
  void StopReading() {
    if (reader_ >= 0) close(reader_);
    reader_ = -1;
  }

 private:
  std::string path_;
  int reader_ = -1;
};

std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

TEST_F(SessionLogTest, AFifoNobodyReadsIsRefusedAtOnce) {
  Fifo fifo(path_);
  ASSERT_TRUE(fifo.made());
  SessionLog log;
  std::string error;
  EXPECT_FALSE(log.Open(path_, false, &error));
  EXPECT_EQ(error, "cannot open the log " + path_ + ": no program is reading the FIFO");
  EXPECT_FALSE(log.is_open());
}

TEST_F(SessionLogTest, AReaderThatStopsReadingNeverHoldsAWriteAndStopsTheLog) {
  Fifo fifo(path_);
  ASSERT_TRUE(fifo.made());
  ASSERT_TRUE(fifo.StartReading());
  SessionLog log;
  std::string error;
  ASSERT_TRUE(log.Open(path_, false, &error)) << error;
  const std::string all = Pattern(4 << 20);
  std::size_t offered = 0;
  for (; offered < all.size() && !log.failed(); offered += 1000) {
    Write(log, all.substr(offered, 1000));  // a write that waited for the reader would hang here
    log.Tick();
    FlushAllLogs();  // nor may the signal handlers' flush wait
  }
  ASSERT_TRUE(log.failed()) << "4 MiB into a FIFO nobody reads";
  EXPECT_EQ(log.error(), path_ + ": its reader fell more than 1 MiB behind");
  EXPECT_FALSE(log.is_open());
  EXPECT_LT(offered, all.size());
  Write(log, "after");  // the caller goes on; the log takes nothing more
  EXPECT_FALSE(log.Close());
  EXPECT_EQ(log.error(), path_ + ": its reader fell more than 1 MiB behind");
  const std::string got = fifo.ReadAll();
  EXPECT_GT(got.size(), 0u);
  EXPECT_TRUE(all.compare(0, got.size(), got) == 0) << "what reached the reader is a prefix";
}

TEST_F(SessionLogTest, CloseWaitsForAReaderThatReadsAndGivesUpOnOneThatDoesNot) {
  const std::string all = Pattern(600 * 1024);  // more than a pipe holds, less than the backlog
  {
    SCOPED_TRACE("a reader that starts reading late");
    Fifo fifo(path_);
    ASSERT_TRUE(fifo.made());
    ASSERT_TRUE(fifo.StartReading());
    SessionLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path_, false, &error)) << error;
    Write(log, all);
    EXPECT_FALSE(log.failed());
    std::string got;
    std::thread reader([&] { got = fifo.ReadAll(); });
    EXPECT_TRUE(log.Close()) << log.error();
    reader.join();
    EXPECT_EQ(got.size(), all.size());
    EXPECT_TRUE(got == all) << "every byte, in order";
  }
  std::filesystem::remove(path_);
  {
    SCOPED_TRACE("a reader that never reads");
    Fifo fifo(path_);
    ASSERT_TRUE(fifo.made());
    ASSERT_TRUE(fifo.StartReading());
    SessionLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path_, false, &error)) << error;
    Write(log, all);
    EXPECT_FALSE(log.Flush());
    EXPECT_TRUE(std::regex_match(log.error(),
                                 std::regex(".*: its reader left the last [0-9]+ bytes unread")))
        << log.error();
    EXPECT_EQ(log.error().rfind(path_ + ": ", 0), 0u) << log.error();
    EXPECT_FALSE(log.Close());
  }
}

}  // namespace
}  // namespace mirravane
