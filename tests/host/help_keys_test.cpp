// help_keys_test.cpp - --help tells the truth about the terminal's keys and about --binary.
//
// The key summary of --help is written by hand (the program's help text is built without the
// terminal), so it is held here to the terminal's command table, which the help window, the
// status line, the man page and the README already follow: every key the table has is named.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli.h"
#include "terminal/terminal.h"

namespace mirravane {
namespace {

// The lines after "Ctrl-A, then:" up to the blank line.
std::string KeySummary() {
  const std::string text = UsageText();
  const std::size_t from = text.find("Ctrl-A, then:\n");
  EXPECT_NE(from, std::string::npos);
  const std::size_t to = text.find("\n\n", from);
  return text.substr(from, to - from);
}

TEST(HelpKeys, TheSummaryNamesEveryKeyOfTheCommandTable) {
  const std::string summary = KeySummary();
  for (const Terminal::CommandSpec& c : Terminal::Commands()) {
    SCOPED_TRACE(std::string(1, c.key));
    // "x hex view": the key alone, at a line's start or after a blank, then a blank.
    bool named = false;
    for (std::size_t at = summary.find(c.key); at != std::string::npos;
         at = summary.find(c.key, at + 1))
      named |=
          at > 0 && (summary[at - 1] == ' ') && at + 1 < summary.size() && summary[at + 1] == ' ';
    EXPECT_TRUE(named) << summary;
  }
}

TEST(HelpKeys, TheTextFitsAndSaysWhatBinaryDoes) {
  const std::string text = UsageText();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    EXPECT_LE(end - at, 80u) << text.substr(at, end - at);
    at = end + 1;
  }
  const std::size_t binary = text.find("--binary ");
  ASSERT_NE(binary, std::string::npos);
  const std::string line = text.substr(binary, text.find("\n      --", binary) - binary);
  EXPECT_NE(line.find("CR CR"), std::string::npos) << line;
  EXPECT_EQ(line.find("stays CR LF"), std::string::npos) << line;
}

}  // namespace
}  // namespace mirravane
