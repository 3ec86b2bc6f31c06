// message_lines_test.cpp - text from outside as messages quote it: escaped, cut where it must
// be, never cut inside an escape or a UTF-8 character.
#include <gtest/gtest.h>

#include <string>

#include "text/message_lines.h"

namespace mirravane {
namespace {

TEST(ShownText, EscapesThenCutsToItsColumns) {
  struct Row {
    std::string text;
    std::size_t max;
    std::string shown;
  };
  const Row rows[] = {
      {"plain", 40, "plain"},
      {"a\nb\x1b[2J", 40, "a\\nb\\x1b[2J"},
      {std::string(100000, 'x'), 10, "xxxxxxx..."},
      {"abcd\x1bxyz", 9, "abcd..."},  // "\x1b" would be split: cut before it
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 5, "\xc3\xa9\xc3\xa9..."},
      {"exactly10!", 10, "exactly10!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 20));
    EXPECT_EQ(ShownText(row.text, row.max), row.shown);
    EXPECT_LE(MessageColumns(ShownText(row.text, row.max)), row.max);
  }
}

TEST(FittedMessage, LongWordsAreShortenedInTheMiddleAndTheWholeIsBounded) {
  EXPECT_EQ(FittedMessage("unknown \x1b word"), "unknown \\x1b word");
  const std::string path = "/" + std::string(100, 'a') + "/file.txt";
  const std::string fitted = FittedMessage("cannot open " + path + ": gone", 20);
  EXPECT_EQ(fitted, "cannot open /aaaaaaa...ile.txt: gone");  // the word ends at its ':'
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "word ";
  EXPECT_LE(MessageColumns(FittedMessage(many)), 640u);
}

}  // namespace
}  // namespace mirravane
