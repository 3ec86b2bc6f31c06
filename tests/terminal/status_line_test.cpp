// status_line_test.cpp - status lines at every width: parts go by rank, paths shrink in the
// middle, nothing is cut mid-word that could have gone whole.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include <tty_text.h>

#include "terminal/status_line.h"
#include "terminal/upload_status.h"

namespace mirravane {
namespace {

// Checks how status text is fitted to a width, from shortening a single path, through dropping
// whole parts, to the complete line of an upload. UploadStatus turns figures into ranked parts and
// FitStatus joins those that fit. Widths are in screen columns, not bytes, and the UTF-8 locale
// set here is needed to measure the ellipsis.
class StatusLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

TEST_F(StatusLine, PathsShortenInTheMiddle) {
  struct Case {
    const char* path;
    int width;
    const char* want;
  } cases[] = {
      {"/home/ann/src/examples/hello.txt", 40, "/home/ann/src/examples/hello.txt"},
      {"/home/ann/src/examples/hello.txt", 26, "/home/\u2026/examples/hello.txt"},
      {"/home/ann/src/examples/hello.txt", 20, "/home/\u2026/hello.txt"},
      {"/home/ann/src/examples/hello.txt", 12, "\u2026/hello.txt"},
      {"/home/ann/src/examples/hello.txt", 7, "hel\u2026txt"},
      {"exec: python3 -i", 10, "exec\u2026n3 -i"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.width));
    // The last argument is true only for text starting with a slash, which is then cut at slashes
    // while it fits: 6 + 1 + 19 columns make exactly 26. Other text is cut at any character.
    std::string got = ShortenMiddle(c.path, c.width, std::string(c.path)[0] == '/');
    EXPECT_EQ(got, c.want);
    EXPECT_LE(os2::tty::TextWidth(got), c.width);
  }
}

TEST_F(StatusLine, PartsGoByRankAndTheRestStaysWhole) {
  // The number is the rank, and the highest goes first. All four need 44 columns, so at 40 the
  // rate goes; at 20 the later of the two with rank 1 goes too.
  std::vector<StatusPart> parts = {
      {"state", 0, false, ""}, {"counts 12/34", 1}, {"rate 5 B/s", 2}, {"Esc cancels", 1}};
  EXPECT_EQ(FitStatus(parts, 80), "state  counts 12/34  rate 5 B/s  Esc cancels");
  EXPECT_EQ(FitStatus(parts, 40), "state  counts 12/34  Esc cancels");
  EXPECT_EQ(FitStatus(parts, 20), "state  counts 12/34");
  EXPECT_EQ(FitStatus(parts, 6), "state");
  EXPECT_EQ(FitStatus(parts, 4), "sta\u2026");
}

TEST_F(StatusLine, AnUploadFitsEveryWidthWithTheCountLast) {
  UploadFigures f{1000, 4000, 20.0, "/home/ann/projects/examples/hello.txt"};
  std::vector<StatusPart> parts = UploadStatus(f);
  // 1000 bytes in 20 seconds is 50 B/s, and the remaining 3000 take 60 seconds, hence 1:00.
  EXPECT_EQ(FitStatus(parts, 79),
            "sending 1000/4000 bytes  25%  50 B/s  ETA 1:00  /home/\u2026/hello.txt  Esc cancels");
  // The count alone takes 23 columns, so it must stay whole down to the last width tried.
  for (int width = 79; width >= 24; --width) {
    SCOPED_TRACE(width);
    std::string line = FitStatus(parts, width);
    EXPECT_LE(os2::tty::TextWidth(line), width);
    EXPECT_EQ(line.rfind("sending 1000/4000 bytes", 0), 0u) << line;
    // Also holds when the rate is dropped, since both searches then return npos.
    EXPECT_EQ(line.find("B/"), line.find("B/s")) << "never cut inside a figure: " << line;
  }
  f.stopped = true;  // the plug-in shows why: the final count, nothing that seems to run
  EXPECT_EQ(FitStatus(UploadStatus(f), 79),
            "stopped after 1000/4000 bytes  25%  /home/ann/projects/examples/hello.txt");
  EXPECT_EQ(Duration(91), "1:31");
  // 3723 is 3600 + 2 * 60 + 3; minutes are padded once there are hours. A negative value gives
  // dashes.
  EXPECT_EQ(Duration(3723), "1:02:03");
  EXPECT_EQ(Duration(-1), "--:--");
}

}  // namespace
}  // namespace mirravane
