// upload_fault_test.cpp - whole uploads through mirravane's own session and a real pty line
// while the system calls under them fail: the line's writes and reads (through the line's SysIo)
// and the file's reads (through the text stream's FileReader).
//
// The plug-in is the real one, in the real (headless) window system; the session is the host's
// own, with its services; the remote side is the pty's other end, read by a thread. Transient
// faults (EINTR, EAGAIN, short counts) must cost nothing: every byte arrives, in order. A fault
// that ends the line or the file must end the upload at once, with the failure kept for the
// report, everything before it delivered and nothing written after it. A line that takes
// nothing must never hold the upload against a cancel, and a timed read answers as the byte
// comes, serving the windows while it waits.
#include "line/line.h"
#include "line/sys_io.h"
#include "line/unique_fd.h"
#include "pipcall/session.h"
#include "pipcall/text_stream.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include <gmock/gmock.h>

#include "plugin_fixture.h"
#include "pty_peer.h"
#include "reliability_util.h"
#include "window_fixture.h"

namespace reliability {
namespace {

using testsupport::Collector;

using mirravane::FileReader;
using mirravane::LineChoice;
using mirravane::LineKind;
using mirravane::Session;
using mirravane::SessionServices;
using mirravane::SysIo;
using ::testing::HasSubstr;

// A pattern of faults for the line's system calls. Writes: every `every`-th call is disturbed
// (EINTR, EAGAIN, a short or empty count), and from byte `fail_at` on every write fails with
// `fail_errno`. Reads: from call `fail_read_at` on every read fails with `fail_errno`.
struct LineFaults {
  enum Kind { kNone, kEintr, kEagain, kShort1, kZero } kind = kNone;
  int every = 1;
  std::size_t fail_at = SIZE_MAX;
  int fail_read_at = INT_MAX;
  int fail_errno = 0;
};

class FaultyIo : public SysIo {
 public:
  explicit FaultyIo(LineFaults f) : f_(f) {}
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    ++writes_;
    if (failed()) {
      ++writes_after_fault_;
      return Fail(f_.fail_errno);
    }
    if (written_ >= f_.fail_at) {
      fault_seen_ = true;
      return Fail(f_.fail_errno);
    }
    size = std::min(size, f_.fail_at - written_);  // the failing byte is never written
    if (f_.kind != LineFaults::kNone && writes_ % f_.every == 0) {
      switch (f_.kind) {
        case LineFaults::kEintr:
          return Fail(EINTR);
        case LineFaults::kEagain:
          return Fail(EAGAIN);
        case LineFaults::kShort1:
          size = std::min<std::size_t>(size, 1);
          break;
        case LineFaults::kZero:
          return 0;
        case LineFaults::kNone:
          break;
      }
    }
    const ssize_t n = SysIo::Write(fd, data, size);
    if (n > 0) written_ += static_cast<std::size_t>(n);
    return n;
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    if (++reads_ >= f_.fail_read_at) {
      if (!fault_seen_) fault_written_ = written_;
      fault_seen_ = true;
      return Fail(f_.fail_errno);
    }
    return SysIo::Read(fd, buffer, size);
  }

  bool failed() const { return fault_seen_; }
  std::size_t written() const { return written_; }
  std::size_t written_at_fault() const {
    return f_.fail_read_at == INT_MAX ? written_ : fault_written_;
  }
  int writes_after_fault() const { return writes_after_fault_; }

 private:
  static ssize_t Fail(int e) {
    errno = e;
    return -1;
  }
  LineFaults f_;
  int writes_ = 0, reads_ = 0, writes_after_fault_ = 0;
  std::size_t written_ = 0, fault_written_ = 0;
  bool fault_seen_ = false;
};

// Counts the plug-in's reads of the file through the session's own fgetc.
struct ReadCount {
  LONG(APIENTRY* real)(FILE*) = nullptr;
  int reads = 0;
  int reads_after_fault = 0;
  const FaultyIo* io = nullptr;
};
ReadCount* g_reads = nullptr;
LONG APIENTRY CountingFgetc(FILE* f) {
  ++g_reads->reads;
  if (g_reads->io != nullptr && g_reads->io->failed()) ++g_reads->reads_after_fault;
  return g_reads->real(f);
}

class SessionUpload : public piptest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    plugin_.Load();
    file_ = plugin_.dir_ + "/up.txt";
  }
  void TearDown() override {
    if (session_ && plugin_.ppp_.PlugPrivate != nullptr)
      plugin_.e_.pipCleanup(&session_->socket(), &plugin_.ppp_);
    g_reads = nullptr;
    session_.reset();
    peer_.Reset();
    line_.reset();
    plugin_.Unload();
    WindowTest::TearDown();
  }

  // A pty line through io, the remote end opened, a session with its services, pipInit done.
  void Open(SysIo& io, bool echo = false) {
    ASSERT_TRUE(StoreSettings(0, echo ? 1 : 0));
    std::string error;
    LineChoice pty;
    pty.kind = LineKind::kPty;
    line_ = mirravane::OpenLine(pty, &error, io);
    ASSERT_TRUE(line_) << error;
    peer_.Reset(open(line_->AttachPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(peer_.valid());
    SessionServices services;
    services.screen = [this](std::uint8_t b) { screen_ += static_cast<char>(b); };
    services.pump_windows = [this] { Os2ProcessPending(hab_); };
    session_ = std::make_unique<Session>(std::move(services), line_.get());
    PIP_SOCKET& pps = session_->socket();
    pps.hab = hab_;
    pps.dlgHwndFrame = Frame(0, 0, 640, 480);
    reads_ = ReadCount{};
    reads_.real = pps.fgetc;
    pps.fgetc = CountingFgetc;
    g_reads = &reads_;
    ASSERT_EQ(plugin_.e_.pipInit(&pps, &plugin_.ppp_), 0);
  }
  LONG Send(const std::string& content) {
    WriteFile(file_, content);
    char name[CCHMAXPATH];
    EXPECT_EQ(Os2PathFromLinux(file_.c_str(), name, sizeof name), NO_ERROR);
    return plugin_.e_.pipSend(&session_->socket(), &plugin_.ppp_, name, nullptr);
  }
  int Peer() const { return peer_.get(); }

  piptest::LoadedPlugin plugin_;
  std::unique_ptr<mirravane::Line> line_;
  mirravane::UniqueFd peer_;
  std::unique_ptr<Session> session_;
  std::string screen_;
  std::string file_;
  ReadCount reads_;
};

TEST_F(SessionUpload, TransientLineFaultsLoseNothing) {
  struct Row {
    const char* name;
    LineFaults faults;
  };
  const Row rows[] = {
      {"EINTR on every other write", {LineFaults::kEintr, 2}},
      {"EAGAIN on every other write", {LineFaults::kEagain, 2}},
      {"one byte at a time", {LineFaults::kShort1, 1}},
      {"writes of nothing", {LineFaults::kZero, 3}},
  };
  const std::string content = NumberedText(48 * 1024, 7);
  const std::string wire = WireForm(content);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FaultyIo io(row.faults);
    Open(io);
    Collector remote(Peer());
    EXPECT_EQ(Send(content), 0);
    EXPECT_TRUE(session_->Flush());
    EXPECT_FALSE(session_->line_failed()) << session_->line_error();
    EXPECT_EQ(session_->bytes_sent(), wire.size());
    remote.WaitFor(wire.size());
    EXPECT_EQ(remote.Finish(), wire) << "every byte, in order, once";
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE);
    TearDown();
    SetUp();
  }
}

TEST_F(SessionUpload, ALineThatEndsEndsTheUploadThereAndIsReported) {
  struct Row {
    const char* name;
    LineFaults faults;
    const char* reported;
  };
  const Row rows[] = {
      {"EIO after 1000 bytes", {LineFaults::kNone, 1, 1000, INT_MAX, EIO}, "Input/output error"},
      {"EIO amid short writes", {LineFaults::kShort1, 2, 777, INT_MAX, EIO}, "Input/output error"},
      {"peer gone at once", {LineFaults::kNone, 1, 0, INT_MAX, EPIPE}, "Broken pipe"},
      {"no space", {LineFaults::kEintr, 3, 5000, INT_MAX, ENOSPC}, "No space left"},
      {"reads fail with EIO", {LineFaults::kNone, 1, SIZE_MAX, 40, EIO}, "Input/output error"},
  };
  const std::string content = NumberedText(64 * 1024, 9);
  const std::string wire = WireForm(content);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FaultyIo io(row.faults);
    Open(io);
    reads_.io = &io;
    Collector remote(Peer());
    EXPECT_EQ(Send(content), 0) << "the file was opened and closed";
    EXPECT_TRUE(io.failed());
    EXPECT_TRUE(session_->line_failed());
    EXPECT_THAT(session_->line_error(), HasSubstr(row.reported));
    EXPECT_FALSE(session_->Flush()) << "the line stays failed";
    EXPECT_EQ(io.writes_after_fault(), 0) << "nothing is written after the fault";
    EXPECT_LE(reads_.reads_after_fault, 1) << "the upload stops at the next byte";
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE) << "the transfer window is closed";
    const std::size_t delivered = io.written_at_fault();
    EXPECT_EQ(session_->bytes_sent(), io.written());
    EXPECT_LT(delivered, wire.size());
    remote.WaitFor(delivered);
    EXPECT_EQ(remote.Finish(), wire.substr(0, io.written()))
        << "all before the fault, nothing after";
    TearDown();
    SetUp();
  }
}

// The file's reads: a fault from byte `fail_at` on, after `eintr` interruptions and in reads
// of at most `chunk` bytes.
class FaultyReader : public FileReader {
 public:
  FaultyReader(std::size_t fail_at, int error, std::size_t chunk, int eintr)
      : fail_at_(fail_at), error_(error), chunk_(chunk), eintr_(eintr) {}
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    if (eintr_ > 0) {
      --eintr_;
      errno = EINTR;
      return -1;
    }
    if (given_ >= fail_at_) {
      errno = error_;
      return -1;
    }
    size = std::min({size, chunk_, fail_at_ - given_});
    const ssize_t n = FileReader::Read(fd, buffer, size);
    if (n > 0) given_ += static_cast<std::size_t>(n);
    return n;
  }

 private:
  std::size_t fail_at_;
  int error_;
  std::size_t chunk_;
  int eintr_;
  std::size_t given_ = 0;
};

struct StreamUnderTest {
  FaultyReader* reader;
  mirravane::StreamProgress progress;
};
StreamUnderTest* g_stream = nullptr;
FILE* APIENTRY FaultyFopen(PCSZ name, PCSZ, LONG) {
  char linux_name[PATH_MAX];
  if (Os2PathToLinux(name, linux_name, sizeof linux_name) != NO_ERROR) return nullptr;
  return mirravane::OpenTextStream(linux_name, false, &g_stream->progress, *g_stream->reader);
}

TEST_F(SessionUpload, AFileThatFailsHalfWayEndsTheUploadWithEverythingReadBeforeIt) {
  std::string content = NumberedText(40000, 3);
  // A CR LF pair cut by the fault: the CR was read, so it goes out.
  const std::size_t cr_cut = content.find("\r\n", 20000) + 1;
  struct Row {
    const char* name;
    std::size_t fail_at;
    int error;
    std::size_t chunk;
    int eintr;
  };
  const Row rows[] = {
      {"EIO half-way", 20000, EIO, SIZE_MAX, 0},
      {"EIO between CR and LF", cr_cut, EIO, SIZE_MAX, 0},
      {"EIO between CR and LF, one byte a read", cr_cut, EIO, 1, 0},
      {"EIO before the first byte", 0, EIO, SIZE_MAX, 0},
      {"interrupted and in small pieces, no fault", SIZE_MAX, 0, 7, 5},
      {"one byte a read, no fault", SIZE_MAX, 0, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SysIo io;
    Open(io);
    FaultyReader reader(row.fail_at, row.error, row.chunk, row.eintr);
    StreamUnderTest stream{&reader, {}};
    g_stream = &stream;
    session_->socket().fopen = FaultyFopen;
    const int fds = OpenDescriptors();
    Collector remote(Peer());
    EXPECT_EQ(Send(content), 0);
    EXPECT_TRUE(session_->Flush());
    const std::size_t read = std::min(row.fail_at, content.size());
    const std::string wire = WireForm(content.substr(0, read));
    EXPECT_EQ(stream.progress.error, row.error);
    EXPECT_EQ(stream.progress.at_end, row.error == 0);
    EXPECT_EQ(stream.progress.read_bytes, read);
    EXPECT_EQ(session_->bytes_sent(), wire.size());
    remote.WaitFor(wire.size());
    EXPECT_EQ(remote.Finish(), wire);
    EXPECT_EQ(OpenDescriptors(), fds) << "the stream is closed";
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE);
    g_stream = nullptr;
    TearDown();
    SetUp();
  }
}

// Reads the peer's side after a while, so that an upload the test could not stop still ends
// (and the test fails on what it sees instead of hanging).
class SafetyDrain {
 public:
  SafetyDrain(int fd, std::chrono::seconds after)
      : thread_([this, fd, after] {
          const auto until = std::chrono::steady_clock::now() + after;
          while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (!stop_) collector_ = std::make_unique<Collector>(fd);
        }) {}
  ~SafetyDrain() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    collector_.reset();
  }
  bool drained() const { return collector_ != nullptr; }

 private:
  std::atomic<bool> stop_{false};
  std::unique_ptr<Collector> collector_;
  std::thread thread_;
};

TEST_F(SessionUpload, ACancelWhileTheLineTakesNothingEndsTheUploadAndDropsTheRest) {
  struct Row {
    const char* name;
    bool by_request;  // RequestCancel (Ctrl-C); else the person presses Cancel
  };
  const Row rows[] = {{"Ctrl-C", true}, {"the transfer window's Cancel", false}};
  const std::string content = NumberedText(512 * 1024, 11);
  const std::string wire = WireForm(content);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SysIo io;
    Open(io);
    // The remote reads nothing; once the line has taken nothing for ten passes, the cancel comes.
    std::uint64_t last = ~std::uint64_t{0};
    int still = 0;
    bool acted = false;
    session_->services().after_pass = [&] {
      if (session_->bytes_sent() != last) {
        last = session_->bytes_sent();
        still = 0;
      } else if (++still == 10 && !acted) {
        acted = true;
        if (row.by_request) {
          session_->RequestCancel();
        } else {
          driver_->ExpectWindow("Ascii Transfer");
          driver_->Press(DID_CANCEL);
        }
      }
    };
    SafetyDrain drain(Peer(), std::chrono::seconds(15));
    EXPECT_EQ(Send(content), 0);
    const bool drained = drain.drained();
    drain.Stop();
    EXPECT_FALSE(drained) << "the upload ended only when the remote read again";
    EXPECT_TRUE(acted);
    EXPECT_TRUE(session_->dropped_on_cancel());
    EXPECT_EQ(session_->cancelled(), row.by_request);
    EXPECT_FALSE(session_->PutChar('z')) << "the rest of the upload is dropped";
    EXPECT_EQ(WinWindowFromID(HWND_DESKTOP, 101), NULLHANDLE);
    EXPECT_LT(session_->bytes_sent(), wire.size());
    Collector remote(Peer());
    remote.WaitFor(session_->bytes_sent());
    EXPECT_EQ(remote.Finish(), wire.substr(0, session_->bytes_sent()))
        << "the file's start, nothing after the cancel";
    TearDown();
    SetUp();
  }
}

// After the last byte the echo is read until a quiet gap, which a remote that was slow to
// answer earlier in the session stretches to twice its slowest answer: its late answer to
// the last byte still reaches the screen.
TEST_F(SessionUpload, TheDrainWaitsForARemoteAsSlowAsItHasBeen) {
  SysIo io;
  Open(io);
  std::thread remote([&] {
    char c = 0;
    EXPECT_EQ(read(Peer(), &c, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(write(Peer(), "A", 1), 1);
    EXPECT_EQ(read(Peer(), &c, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(Peer(), "B", 1), 1);
  });
  ASSERT_TRUE(session_->PutChar('a'));
  EXPECT_EQ(session_->socket().ioSerTimedGetChar(10000), 'A');
  ASSERT_TRUE(session_->PutChar('b'));
  const auto start = std::chrono::steady_clock::now();
  session_->DrainToScreen(20);
  const auto took = std::chrono::steady_clock::now() - start;
  remote.join();
  EXPECT_EQ(screen_, "B") << "the answer 100 ms after the last byte, past the 20 ms gap";
  EXPECT_LT(took, std::chrono::seconds(10));
}

// Counts DosSleep calls instead of sleeping: a wait built of sleeps shows here.
void CountSleep(ULONG, void* calls) { ++*static_cast<int*>(calls); }

TEST_F(SessionUpload, ATimedReadAnswersAsTheByteComesAndServesTheWindowsMeanwhile) {
  SysIo io;
  Open(io);
  PIP_SOCKET& pps = session_->socket();
  int passes = 0;
  session_->services().after_pass = [&] { ++passes; };
  int sleeps = 0;
  Os2SetSleepHook(CountSleep, &sleeps);
  struct Row {
    const char* name;
    int write_after_ms;  // -1: nothing comes
    ULONG msec;
    LONG want;
  };
  const Row rows[] = {
      {"a byte after 150 ms", 150, 10000, 'x'},
      {"nothing within 300 ms", -1, 300, 256},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    passes = 0;
    std::thread remote([&] {
      if (row.write_after_ms < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(row.write_after_ms));
      EXPECT_EQ(write(Peer(), "x", 1), 1);
    });
    const auto start = std::chrono::steady_clock::now();
    LONG got = pps.ioSerTimedGetChar(row.msec);
    const auto took = std::chrono::steady_clock::now() - start;
    remote.join();
    EXPECT_EQ(got, row.want);
    EXPECT_EQ(sleeps, 0) << "it waits on the line itself, not in steps of a sleep";
    EXPECT_LT(took, std::chrono::seconds(10));
    if (row.want == 256) {
      EXPECT_GE(took, std::chrono::milliseconds(row.msec));
    }
    EXPECT_GE(passes, row.want == 256 ? 2 : 1) << "the windows are served while it waits";
  }
  Os2SetSleepHook(nullptr, nullptr);

  session_->services().after_pass = [&] { session_->RequestCancel(); };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pps.ioSerTimedGetChar(60000), 256);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
      << "a cancel ends it";
}

}  // namespace
}  // namespace reliability
