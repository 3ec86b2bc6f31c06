// remote_screen_test.cpp - the remote's screen honours what a terminal program sends.
#include <gtest/gtest.h>

#include <os2.h>

#include <string>

#include "terminal/remote_screen.h"

namespace mirravane {
namespace {

// Feeds byte sequences and keys to a small RemoteScreen and checks the cells, cursor and replies
// that result.
TEST(RemoteScreen, KeepsTextCursorMovesAndAttributes) {
  RemoteScreen screen(5, 20);
  // Positions in the sequences count from 1 and the accessors from 0: 4;3H puts xy in row 3 after
  // two blanks.
  std::string out = "hello\r\nw\xc3\xb6rld\x1b[1;31m!\x1b[0m\x1b[4;3Hxy\x1b[2;1H\x1b[K";
  screen.Write(out.data(), out.size());
  EXPECT_EQ(screen.RowText(0), "hello");
  EXPECT_EQ(screen.RowText(1), "") << "erased to the end of the line";
  EXPECT_EQ(screen.RowText(3), "  xy");
  int row, col;
  screen.CursorPos(&row, &col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 0);
  std::string bold_red = "\x1b[3;1H\x1b[1;31mA";
  screen.Write(bold_red.data(), bold_red.size());
  ScreenCell a = screen.Cell(2, 0);
  EXPECT_EQ(a.text, "A");
  EXPECT_TRUE(a.bold);
  EXPECT_EQ(a.fg, 1);
  EXPECT_TRUE(screen.TakeDamage());
  // Taking the damage clears it, so a second call finds none.
  EXPECT_FALSE(screen.TakeDamage());
}

TEST(RemoteScreen, AnswersQueriesAndEncodesKeys) {
  RemoteScreen screen(5, 20);
  std::string reply;
  screen.set_reply([&](const char* s, std::size_t n) { reply.append(s, n); });
  // The length is 6 bytes to move and 4 to ask.
  screen.Write("\x1b[2;3H\x1b[6n", 10);  // where is the cursor?
  EXPECT_EQ(reply, "\x1b[2;3R");
  reply.clear();
  screen.TypeKey(VK_UP, 0);
  screen.TypeKey(VK_ENTER, 0);
  screen.TypeChar('a', 0);
  // U+00F6 goes out as two UTF-8 bytes.
  screen.TypeChar(0xF6, 0);
  EXPECT_EQ(reply, "\x1b[A\ra\xc3\xb6");
}

}  // namespace
}  // namespace mirravane
