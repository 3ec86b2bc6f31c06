// scrollback_test.cpp - the ring of kept lines, alone and behind the remote's screen.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "terminal/remote_screen.h"
#include "terminal/scrollback.h"

namespace mirravane {
namespace {

// Checks the ring of kept lines first by itself, with unstyled lines built here, and then as a
// RemoteScreen fills it. Lines enter the ring as they scroll off the top and leave it again when
// the screen grows. A line keeps its number for as long as it is held, so the tests compare
// numbers as well as text.
StoredLine Plain(const std::string& text) { return StoredLine{text, {}}; }

TEST(Scrollback, KeepsTheNewestLinesUnderTheirNumbers) {
  Scrollback kept(10000);
  for (int i = 1; i <= 30000; ++i) kept.Push(Plain("line " + std::to_string(i)));
  EXPECT_EQ(kept.size(), 10000u);
  EXPECT_EQ(kept.end(), 30000);
  // Numbers start at 0 and go on counting past dropped lines, so "line N" has number N - 1. After
  // 30000 pushes the oldest kept is 30000 - 10000 = 20000, and end() is one past the newest.
  EXPECT_EQ(kept.first(), 20000);
  EXPECT_EQ(kept.at(kept.first()).text, "line 20001");
  EXPECT_EQ(kept.at(kept.end() - 1).text, "line 30000");

  // Memory follows the line count: thirty thousand more lines of the same size cost nothing.
  std::size_t bytes = kept.bytes();
  for (int i = 30001; i <= 60000; ++i) kept.Push(Plain("line " + std::to_string(i)));
  EXPECT_EQ(kept.size(), 10000u);
  EXPECT_EQ(kept.bytes(), bytes);

  StoredLine newest;
  ASSERT_TRUE(kept.PopNewest(&newest));
  EXPECT_EQ(newest.text, "line 60000");
  EXPECT_EQ(kept.end(), 59999);
  kept.Push(Plain("again"));
  EXPECT_EQ(kept.at(59999).text, "again");
  EXPECT_EQ(kept.at(kept.first()).text, "line 50001");
}

TEST(Scrollback, NoneKeptWithZeroLines) {
  Scrollback kept(0);
  kept.Push(Plain("gone"));
  EXPECT_EQ(kept.size(), 0u);
  StoredLine line;
  EXPECT_FALSE(kept.PopNewest(&line));
}

class RemoteScrollback : public ::testing::Test {
 protected:
  // The wide characters need a UTF-8 locale to be decoded and measured; without one the test fails
  // here instead of later with puzzling widths.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

TEST_F(RemoteScrollback, LinesThatScrollOffKeepTextWideCharactersAndAttributes) {
  // Three rows receive five lines, so the first two scroll off as numbers 0 and 1 and "three"
  // becomes the top row.
  RemoteScreen screen(3, 20, 100);
  std::string out =
      "plain\r\n\x1b[1;31mred\x1b[0m and \xe4\xb8\xad\xe6\x96\x87 wide\r\n"
      "three\r\nfour\r\nfive";
  screen.Write(out.data(), out.size());
  const Scrollback& kept = screen.scrollback();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept.at(0).text, "plain");
  EXPECT_TRUE(kept.at(0).runs.empty()) << "a plain line has no attribute runs";
  const StoredLine& red = kept.at(1);
  EXPECT_EQ(red.text, "red and \xe4\xb8\xad\xe6\x96\x87 wide") << "each wide character once";
  ASSERT_EQ(red.runs.size(), 2u);
  EXPECT_EQ(red.runs[0].offset, 0u);
  EXPECT_EQ(red.runs[0].attr.fg, 1);
  EXPECT_TRUE(red.runs[0].attr.flags & os2::tty::Attr::kBold);
  // Offsets count from the start of the text: "red" fills 0 to 2, and the reset after it opens a
  // default run at 3.
  EXPECT_EQ(red.runs[1].offset, 3u);
  EXPECT_EQ(red.runs[1].attr, os2::tty::Attr{});
  EXPECT_EQ(screen.RowText(0), "three");

  // The live screen reports the right half of a wide character as an empty cell.
  std::string wide = "\x1b[H\x1b[2J\xe4\xb8\xadx";
  screen.Write(wide.data(), wide.size());
  EXPECT_EQ(screen.Cell(0, 0).width, 2);
  EXPECT_EQ(screen.Cell(0, 1).width, 0);
  EXPECT_EQ(screen.Cell(0, 2).text, "x");
}

TEST_F(RemoteScrollback, TheAlternateScreenKeepsNothingAndAGrowingScreenTakesLinesBack) {
  RemoteScreen screen(3, 20, 100);
  std::string out = "one\r\ntwo\r\nthree\r\nfour";
  screen.Write(out.data(), out.size());
  ASSERT_EQ(screen.scrollback().size(), 1u);
  // Ten line feeds would scroll a three-row screen, but they fall between entering and leaving the
  // alternate screen.
  std::string full_screen = "\x1b[?1049h" + std::string(10, '\n') + "\x1b[?1049l";
  screen.Write(full_screen.data(), full_screen.size());
  EXPECT_EQ(screen.scrollback().size(), 1u) << "a full-screen program's lines are not kept";

  screen.Resize(4, 20);
  // The added row is filled from the ring, so "one" moves back to the top and "four" moves down to
  // row 3.
  EXPECT_EQ(screen.scrollback().size(), 0u);
  EXPECT_EQ(screen.RowText(0), "one");
  EXPECT_EQ(screen.RowText(3), "four");
}

}  // namespace
}  // namespace mirravane
