// fault_test.cpp - the lines' read and write loops against injected system-call faults.
//
// A scripted SysIo stands between a real pty line and the kernel: each call takes the next
// fault from its script (EINTR, EAGAIN, an errno, a short count), then behaves normally. What
// reaches the other side is checked exactly, with a marker written after, so a lost or
// doubled byte shows.
#include "line/line.h"
#include "line/sys_io.h"
#include "line_test_util.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace mirravane {
namespace {

using namespace mirravane::testing;
using ::testing::HasSubstr;

// Feeds scripted system-call faults to a pty line and checks how its read and write loops answer
// them. A test fills the queues of a ScriptedSysIo, opens the line through PtyUnderTest with that
// object as its SysIo, and then calls the line. Each call takes one entry from its queue; once the
// queue is empty, calls go through to the real SysIo. The io object must outlive the line, which
// goes on calling it after OpenLine returns.
struct Fault {
  enum Kind { kErrno, kShort } kind;
  int value;
};
Fault Err(int e) { return {Fault::kErrno, e}; }
Fault Short(int n) { return {Fault::kShort, n}; }

class ScriptedSysIo : public SysIo {
 public:
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    if (auto f = Next(reads)) {
      if (f->kind == Fault::kErrno) return Fail(f->value);
      // A short count shrinks the request before the real call, so the count returned matches the
      // bytes that moved. The smaller size wins: Short(7) on a 3-byte buffer still asks for 3.
      size = std::min(size, static_cast<std::size_t>(f->value));
    }
    return SysIo::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (auto f = Next(writes)) {
      if (f->kind == Fault::kErrno) return Fail(f->value);
      size = std::min(size, static_cast<std::size_t>(f->value));
    }
    return SysIo::Write(fd, data, size);
  }
  int Poll(pollfd* fds, nfds_t count, int timeout_ms) override {
    // Counted before the script is consulted, so a wait that fails by script counts too.
    ++poll_calls;
    // The kind is not looked at here: an entry in polls is taken as an errno, so only Err belongs
    // in that queue.
    if (auto f = Next(polls)) return static_cast<int>(Fail(f->value));
    return SysIo::Poll(fds, count, timeout_ms);
  }

  std::deque<Fault> reads, writes, polls;
  int poll_calls = 0;

 private:
  static std::optional<Fault> Next(std::deque<Fault>& script) {
    if (script.empty()) return std::nullopt;
    Fault f = script.front();
    script.pop_front();
    return f;
  }
  static ssize_t Fail(int e) {
    errno = e;
    return -1;
  }
};

struct PtyUnderTest {
  explicit PtyUnderTest(SysIo& io) {
    std::string error;
    line = OpenLine(ParamsOf(LineKind::kPty), &error, io);
    EXPECT_TRUE(line) << error;
    // ASSERT cannot be used in a constructor, so a failed open is only recorded here and each test
    // checks line before using it.
    if (line) peer.Reset(open(line->AttachPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(peer.valid());
  }
  std::unique_ptr<Line> line;
  UniqueFd peer;
};

TEST(Faults, WritesDeliverEveryByteOrSayWhereTheyStopped) {
  struct Case {
    const char* name;
    std::vector<Fault> writes, polls;
    bool byte_by_byte;
    LineStatus status;
    int error;
    std::size_t count;  // bytes that must have reached the peer
    // A lower bound, because the real descriptor may make the loop wait more often than the script
    // does.
    int min_polls;
  };
  const std::size_t all = 64;
  // In the short counts row 1, 3, 2, 0 and 7 bytes pass, 13 of 64, and the other 51 follow once
  // the script is empty. The zero count must lead to a wait, hence one poll. In the byte by byte
  // row no fault lets a byte through, so the first byte meets all five, and its Short(0) and two
  // EAGAINs make three polls. EIO and EPIPE close the line, while ENOSPC and a failed poll are
  // failures; bytes already written are still counted.
  const Case cases[] = {
      {"interrupted", {Err(EINTR), Err(EINTR)}, {}, false, LineStatus::kOk, 0, all, 0},
      {"full", {Err(EAGAIN), Err(EAGAIN), Err(EAGAIN)}, {}, false, LineStatus::kOk, 0, all, 3},
      {"interrupted wait", {Err(EAGAIN)}, {Err(EINTR)}, false, LineStatus::kOk, 0, all, 2},
      {"short counts",
       {Short(1), Short(3), Err(EINTR), Short(2), Short(0), Short(7)},
       {},
       false,
       LineStatus::kOk,
       0,
       all,
       1},
      {"byte by byte",
       {Err(EINTR), Short(0), Err(EAGAIN), Err(EINTR), Err(EAGAIN)},
       {},
       true,
       LineStatus::kOk,
       0,
       all,
       3},
      {"i/o error midway", {Short(5), Err(EIO)}, {}, false, LineStatus::kClosed, EIO, 5, 0},
      {"broken pipe", {Err(EPIPE)}, {}, false, LineStatus::kClosed, EPIPE, 0, 0},
      {"no space",
       {Short(9), Err(EINTR), Err(ENOSPC)},
       {},
       false,
       LineStatus::kFailed,
       ENOSPC,
       9,
       0},
      {"poll fails",
       {Short(2), Err(EAGAIN)},
       {Err(ENOMEM)},
       false,
       LineStatus::kFailed,
       ENOMEM,
       2,
       1},
  };
  const auto data = Pattern(all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSysIo io;
    // Loaded before the line opens, so a write or poll made through io during the opening would
    // use up entries meant for the test.
    io.writes.assign(c.writes.begin(), c.writes.end());
    io.polls.assign(c.polls.begin(), c.polls.end());
    PtyUnderTest pty(io);
    ASSERT_TRUE(pty.line);

    LineIo result;
    if (c.byte_by_byte) {
      for (std::byte b : data) {
        LineIo one = pty.line->WriteByte(static_cast<std::uint8_t>(b));
        result.count += one.count;
        result.status = one.status;
        result.error = one.error;
        if (!one.ok()) break;
      }
    } else {
      result = pty.line->Write(data);
    }
    EXPECT_EQ(result.status, c.status) << pty.line->Explain(result);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.count, c.count);
    EXPECT_GE(io.poll_calls, c.min_polls);
    EXPECT_TRUE(io.writes.empty()) << "the script was not used up";

    const std::byte marker{'#'};
    // Written straight to the descriptor, past io, so it neither meets a fault nor depends on the
    // loop under test.
    ASSERT_EQ(write(pty.line->Fd(), &marker, 1), 1);
    auto want = std::vector<std::byte>(data.begin(), data.begin() + c.count);
    want.push_back(marker);
    EXPECT_EQ(ReadFromFd(pty.peer.get(), want.size()), want);
  }
}

TEST(Faults, ReadsRetryOrReportTheEnd) {
  struct Case {
    const char* name;
    std::vector<Fault> reads;
    LineStatus status;
    int error;
    std::size_t count;
  };
  // EINTR is retried inside one Read, but EAGAIN returns at once as kOk with no bytes, even though
  // three are waiting.
  const Case cases[] = {
      {"interrupted", {Err(EINTR), Err(EINTR)}, LineStatus::kOk, 0, 3},
      {"nothing yet", {Err(EAGAIN)}, LineStatus::kOk, 0, 0},
      {"short", {Short(1)}, LineStatus::kOk, 0, 1},
      {"device gone", {Err(EIO)}, LineStatus::kClosed, EIO, 0},
      {"reset", {Err(ECONNRESET)}, LineStatus::kClosed, ECONNRESET, 0},
      {"bad descriptor", {Err(EBADF)}, LineStatus::kFailed, EBADF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSysIo io;
    PtyUnderTest pty(io);
    ASSERT_TRUE(pty.line);
    WriteToFd(pty.peer.get(), Bytes("xyz"));
    // This uses plain poll, so it takes nothing from the script; with input known to be there, the
    // counts depend on the faults alone.
    ASSERT_TRUE(WaitReadable(pty.line->Fd()));
    io.reads.assign(c.reads.begin(), c.reads.end());
    std::byte buffer[16];
    LineIo result = pty.line->Read(buffer);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.count, c.count);
    EXPECT_TRUE(io.reads.empty());
  }
}

TEST(Faults, DeviceNamesAnIoErrorAsTheDeviceGone) {
  ScriptedSysIo io;
  PtyUnderTest pty(io);  // its slave serves as the device
  ASSERT_TRUE(pty.line);
  std::string error;
  auto device = OpenLine(ParamsOf(LineKind::kDevice, pty.line->AttachPath()), &error, io);
  ASSERT_TRUE(device) << error;
  // Both lines share io, but only the device is read from here on, so the fault reaches it.
  io.reads.push_back(Err(EIO));
  std::byte buffer[4];
  LineIo result = device->Read(buffer);
  EXPECT_EQ(result.status, LineStatus::kClosed);
  EXPECT_EQ(device->Explain(result),
            device->Description() + ": the device is gone (Input/output error; unplugged?)");
  io.writes.push_back(Err(EIO));
  EXPECT_THAT(device->Explain(device->WriteByte('x')), HasSubstr("the device is gone"));
}

}  // namespace
}  // namespace mirravane
