// status_line_test.cpp - status lines at every width: parts go by rank, paths shrink in the
// middle, nothing is cut mid-word that could have gone whole.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include <tty_text.h>

#include "text/printable.h"
#include "text/status_line.h"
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

// A line that ended says which and why, and how to quit, at any width: the settings go first,
// then the reason's last words (whole words, with "…"); the device shortens in the middle;
// "Ctrl-A q quits" is always there, whole, at the end.
TEST_F(StatusLine, AnEndedLineKeepsItsNameAndTheKeysAtEveryWidth) {
  const std::string symlink = "/home/ann/lab/bench-3/boards/by-name/esp32-devkit-cx/ttyUSB0";
  ASSERT_EQ(symlink.size(), 60u);
  struct Line {
    std::string path;  // "" for a line that is not a device
    std::string name;  // its description when it ended
  } lines[] = {
      {"/dev/pts/1", "/dev/pts/1 115200 8N1"},
      {"/dev/pts/10", "/dev/pts/10 115200 8N1"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0 115200 8N1"},
      {symlink, symlink + " 9600 7E1"},
      {"", "exec: python3 -c 'import serial_bridge; serial_bridge.run(port=\"/dev/ttyACM0\")'"},
  };
  const char* reasons[] = {
      "the device is gone (hung up; unplugged?)",
      "the device is gone (Input/output error; unplugged?)",
      "the program ended (exit status 0)",
      "x",
  };
  const std::string keys = "Ctrl-A q quits";
  for (const Line& line : lines) {
    for (const char* reason : reasons) {
      const std::string why = line.name + ": " + reason;
      std::vector<StatusPart> parts = EndedLineStatus(why, line.name, line.path, keys);
      for (int columns : {80, 60, 40}) {
        const int width = columns - 1;  // the status line leaves its first column blank
        SCOPED_TRACE(why + " in " + std::to_string(columns) + " columns");
        std::string got = FitStatus(parts, width);
        EXPECT_LE(os2::tty::TextWidth(got), width) << got;
        EXPECT_TRUE(got.ends_with(" " + keys)) << got;
        std::string before = got.substr(0, got.size() - keys.size() - 1);
        if (before.ends_with('.')) before.pop_back();
        if (os2::tty::TextWidth(why) + 2 + static_cast<int>(keys.size()) <= width) {
          EXPECT_EQ(before, why) << "whole when it fits";
          continue;
        }
        // Shortened: the reason's words that are left are its first ones, each whole.
        std::size_t colon = before.find(": ");
        ASSERT_NE(colon, std::string::npos) << got;
        std::string said = before.substr(colon + 2);
        if (said.ends_with("\u2026")) said.resize(said.size() - 3);
        EXPECT_EQ(std::string(reason).rfind(said, 0), 0u) << said;
        EXPECT_TRUE(said.size() == std::strlen(reason) || said.empty() ||
                    std::string(" ;,").find(reason[said.size()]) != std::string::npos ||
                    reason[said.size()] == ';')
            << "cut between words: " << said;
        if (!line.path.empty()) {
          EXPECT_EQ(before.find("115200"), std::string::npos) << "the settings went first";
          EXPECT_TRUE(before.find("ttyUSB0") != std::string::npos ||
                      before.find("pts/") != std::string::npos)
              << "the device's last name stays: " << before;
        }
      }
    }
  }
  // The case that was cut before: a two-digit pty at 80 columns.
  EXPECT_EQ(FitStatus(EndedLineStatus("/dev/pts/10 115200 8N1: the device is gone (hung up; "
                                      "unplugged?)",
                                      "/dev/pts/10 115200 8N1", "/dev/pts/10", keys),
                      79),
            "/dev/pts/10: the device is gone (hung up; unplugged?). Ctrl-A q quits");
  EXPECT_EQ(FitStatus(EndedLineStatus("/dev/pts/1 115200 8N1: the device is gone (hung up; "
                                      "unplugged?)",
                                      "/dev/pts/1 115200 8N1", "/dev/pts/1", keys),
                      79),
            "/dev/pts/1 115200 8N1: the device is gone (hung up; unplugged?). Ctrl-A q quits");
}

TEST_F(StatusLine, MessagesLoseWholeWordsAndTheKeysAfterThemStay) {
  std::vector<StatusPart> parts = {WordsPart("not while a dialog is open", 0, ""),
                                   {"Ctrl-A q quits", 0, false, "; "}};
  EXPECT_EQ(FitStatus(parts, 79), "not while a dialog is open; Ctrl-A q quits");
  EXPECT_EQ(FitStatus(parts, 39), "not while a dialog is\u2026; Ctrl-A q quits");
  EXPECT_EQ(FitStatus(parts, 20), "not\u2026; Ctrl-A q quits");
  EXPECT_EQ(FitStatus(parts, 19), "\u2026; Ctrl-A q quits");
  // A file's name in an outcome shortens in the middle; the words around it keep their start.
  std::vector<StatusPart> outcome = MessageParts(
      "sent 2130 bytes of /home/ann/projects/examples/up.txt; the device dropped "
      "12 characters",
      "/home/ann/projects/examples/up.txt");
  EXPECT_EQ(FitStatus(outcome, 79),
            "sent 2130 bytes of /home/\u2026/examples/up.txt; the device dropped 12 characters");
  EXPECT_EQ(FitStatus(outcome, 39), "sent 2130 bytes of \u2026/up.txt; the\u2026");
}

// Names from outside never reach the terminal as controls or as overrides of the text's order.
TEST_F(StatusLine, NamesShowTheirControlsAndOverridesEscaped) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/tmp/evil\u202etxt.exe", "/tmp/evil\\u202etxt.exe"},
      {"a\u2066b\u2069c\u200fd\u061c", "a\\u2066b\\u2069c\\u200fd\\u061c"},
      {"one\u2028two", "one\\u2028two"},
      {"esc\x1b[2Jnl\n", "esc\\x1b[2Jnl\\n"},
      {"caf\u00e9 \u65e5\u672c", "caf\u00e9 \u65e5\u672c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Printable(c.name), c.shown);
    EXPECT_EQ(Printable(Printable(c.name)), c.shown) << "escaping twice changes nothing";
  }
}

}  // namespace
}  // namespace mirravane
