// batch_output_test.cpp - what `send` writes while it runs, read back as a person sees it: both
// streams on one real pty (cooked, as a terminal is), its output fed through libvterm; and the
// echo's write errors from the kernel (/dev/full, a pipe with no reader).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "batch/batch_output.h"
#include "terminal/remote_screen.h"

namespace mirravane {
namespace {

// Shared by the pty's window size and the screen behind it; if the two differed, lines would wrap
// and scroll at other places than the writer expects.
constexpr int kRows = 24, kCols = 80;

// A terminal: a pty whose slave keeps its default (cooked) settings, and a screen behind it.
class Terminal {
 public:
  // A failed step leaves slave_ at -1, which ok() reports, so a test has to assert ok() before it
  // uses the descriptors.
  Terminal() : screen_(kRows, kCols) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize ws{kRows, kCols, 0, 0};
    ioctl(slave_, TIOCSWINSZ, &ws);
    // Lets the read loop in Rows() end with an error once the pty is drained, instead of waiting
    // for more output.
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~Terminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }

  // The screen after everything written so far arrived.
  std::vector<std::string> Rows() {
    char buf[4096];
    // Output accumulates in screen_ from call to call, so each result shows the whole screen and
    // not just the newest bytes. The cooked slave has already turned "\n" into "\r\n", which is
    // what brings each line back to column 0.
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;)
      screen_.Write(buf, static_cast<std::size_t>(n));
    std::vector<std::string> rows;
    for (int r = 0; r < kRows; ++r) rows.push_back(screen_.RowText(r));
    return rows;
  }
  std::pair<int, int> Cursor() {
    // Called for its effect: pending output must reach the screen before the cursor is asked for.
    Rows();
    int row, col;
    screen_.CursorPos(&row, &col);
    return {row, col};
  }

 private:
  int master_ = -1, slave_ = -1;
  RemoteScreen screen_;
};

// Goes in byte by byte, then flushes, so the text is on its way to the descriptor before the
// caller reads the screen.
void Echo(BatchOutput& out, const std::string& text) {
  for (char c : text) out.Echo(static_cast<std::uint8_t>(c));
  out.FlushEcho();
}

// Searching backwards from position 0 can match at the very start only. Progress rows are compared
// this way because the tests leave open what follows the figures.
bool StartsWith(const std::string& row, const std::string& start) {
  return row.rfind(start, 0) == 0;
}

TEST(BatchOutput, TheProgressLineStaysBelowTheEchoAndMessagesStartALine) {
  Terminal term;
  ASSERT_TRUE(term.ok());
  BatchOutput out(term.slave(), term.slave());
  ASSERT_TRUE(out.err_is_terminal());
  // Pass() is handed its time, so the test moves the clock on by a second below without sleeping.
  auto now = BatchOutput::Clock::now();
  out.StartProgress("up.txt", 1000);
  out.UpdateProgress(250);
  out.Pass(now);
  EXPECT_TRUE(StartsWith(term.Rows()[0], "up.txt  250/1000 bytes  25%")) << term.Rows()[0];

  // The echo takes over row 0, where the progress line stood. Two line ends and "th" fill rows 0
  // to 2, the progress moves to row 3, and the cursor returns to row 2, column 2, just after "th".
  Echo(out, "one\ntwo\nth");
  std::vector<std::string> rows = term.Rows();
  EXPECT_EQ(rows[0], "one");
  EXPECT_EQ(rows[1], "two");
  EXPECT_EQ(rows[2], "th");
  EXPECT_TRUE(StartsWith(rows[3], "up.txt  250/1000 bytes")) << rows[3];
  EXPECT_EQ(term.Cursor(), std::make_pair(2, 2)) << "the echo goes on where it stopped";

  Echo(out, "ird\nfour");
  out.UpdateProgress(500);
  out.Pass(now + std::chrono::seconds(1));
  rows = term.Rows();
  EXPECT_EQ(rows[2], "third");
  EXPECT_EQ(rows[3], "four");
  EXPECT_TRUE(StartsWith(rows[4], "up.txt  500/1000 bytes  50%")) << rows[4];

  // With the progress gone, row 4 is free. "four" has no line end yet, so the message must move to
  // a new row rather than continue that one.
  out.EndProgress();
  out.Message("sent 1000 bytes of up.txt");
  rows = term.Rows();
  EXPECT_EQ(rows[3], "four");
  EXPECT_EQ(rows[4], "mirravane: sent 1000 bytes of up.txt") << "a line of its own";
  // Two spaces after "bytes" occur in the progress text but not in the message, so a hit means a
  // leftover progress line.
  for (const std::string& row : rows) EXPECT_EQ(row.find("bytes  "), std::string::npos) << row;
}

TEST(BatchOutput, AnUnfinishedLastLineKeepsItsPlaceWhenTheProgressScrollsTheScreen) {
  Terminal term;
  ASSERT_TRUE(term.ok());
  BatchOutput out(term.slave(), term.slave());
  std::string lines;
  // 30 lines and the tail overfill 24 rows, so the tail sits on the bottom row. Showing the
  // progress scrolls once more: L30 goes to row 21, the tail to row 22.
  for (int i = 1; i <= 30; ++i) lines += "L" + std::to_string(i) + "\n";
  Echo(out, lines + "tail");
  // A total of 0 leaves out the total and the percentage: the line reads "7 bytes".
  out.StartProgress("big.txt", 0);
  out.UpdateProgress(7);
  out.Pass(BatchOutput::Clock::now());
  std::vector<std::string> rows = term.Rows();
  EXPECT_EQ(rows[kRows - 3], "L30");
  EXPECT_EQ(rows[kRows - 2], "tail");
  EXPECT_TRUE(StartsWith(rows[kRows - 1], "big.txt  7 bytes")) << rows[kRows - 1];
  // The text must join the tail on row 22, although the scroll has moved that row since it was
  // written. Its line end does not scroll again, as the progress line keeps the bottom row.
  Echo(out, " end\n");
  rows = term.Rows();
  EXPECT_EQ(rows[kRows - 3], "L30");
  EXPECT_EQ(rows[kRows - 2], "tail end");
  EXPECT_TRUE(StartsWith(rows[kRows - 1], "big.txt  7 bytes")) << rows[kRows - 1];
}

// A name too long for the line gives way in its middle, at its separators, as on the
// terminal's status line; the figures stay whole.
TEST(BatchOutput, ALongNameIsShortenedInItsMiddle) {
  Terminal term;
  ASSERT_TRUE(term.ok());
  BatchOutput out(term.slave(), term.slave());
  // 23 + 40 + 28 = 91 characters, wider than the 80 columns even before the figures.
  const std::string name =
      "/home/someone/projects/" + std::string(40, 'd') + "/firmware/examples/hello.txt";
  out.StartProgress(name, 1000);
  out.UpdateProgress(250);
  out.Pass(BatchOutput::Clock::now());
  const std::string row = term.Rows()[0];
  EXPECT_TRUE(StartsWith(row, "/home/\u2026/examples/hello.txt  250/1000 bytes  25%")) << row;
  out.EndProgress();
}

TEST(BatchOutput, AnEchoThatCannotBeWrittenIsSaidOnceAndDropped) {
  // Without this, writing to the pipe with no reader would kill the test process; ignored, the
  // write fails with EPIPE. The setting lasts for the rest of the process.
  signal(SIGPIPE, SIG_IGN);
  struct Row {
    const char* name;
    int (*open_out)();
    const char* reason;
  };
  // Each opener runs in its own turn of the loop and hands over a descriptor whose writes fail:
  // ENOSPC from /dev/full, EPIPE from the pipe, and EBADF from a descriptor opened for reading.
  const Row rows[] = {
      {"a full disk", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); },
       "No space left on device"},
      {"a pipe nobody reads",
       [] {
         int p[2];
         if (pipe2(p, O_CLOEXEC) != 0) return -1;
         close(p[0]);
         return p[1];
       },
       "Broken pipe"},
      {"a closed descriptor", [] { return open("/dev/null", O_RDONLY | O_CLOEXEC); },
       "Bad file descriptor"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int out_fd = row.open_out();
    ASSERT_GE(out_fd, 0);
    int err[2];
    // Non-blocking because the test holds the write end open: a read from an empty pipe would
    // otherwise hang instead of failing the comparison.
    ASSERT_EQ(pipe2(err, O_CLOEXEC | O_NONBLOCK), 0);
    {
      // The inner scope destroys the object before the pipe is read and the descriptors are
      // closed.
      BatchOutput out(out_fd, err[1]);
      Echo(out, "first\n");
      Echo(out, "second\n");
      EXPECT_EQ(out.echo_error(), std::string("standard output: ") + row.reason);
      out.Message("sent 14 bytes of f");
    }
    char buf[512];
    // A failed read returns -1, which must not become a string length; it counts as empty text.
    ssize_t n = read(err[0], buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0),
              std::string("mirravane: the echo cannot be written to standard output: ") +
                  row.reason + "\nmirravane: sent 14 bytes of f\n");
    close(out_fd);
    close(err[0]);
    close(err[1]);
  }
}

}  // namespace
}  // namespace mirravane
