// help_window_test.cpp - the help laid out in panes and columns, painted, scrolled and closed.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include <tty_text.h>

#include "terminal/help_window.h"

namespace mirravane {
namespace {

// Checks the help in two stages over the same two sections: first the lines that LayoutHelp
// returns for a width, then a HelpWindow painted into an in-memory canvas. The window test is one
// sequence, because each key changes the state that the next paint and status text show.
class HelpWindowTest : public ::testing::Test {
 protected:
  // Text is measured in screen columns, so the test needs a UTF-8 locale; setlocale returns null
  // where that locale is missing.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
  std::vector<HelpSection> Sections() {
    std::vector<HelpSection> s(2);
    s[0].title = "Keys";
    for (int i = 0; i < 12; ++i)
      s[0].entries.push_back(
          {std::string(1, static_cast<char>('a' + i)), "does thing " + std::to_string(i)});
    s[1].title = "Dialogs";
    s[1].entries.push_back({"Tab", "the next control, and a text long enough to wrap at a word"});
    return s;
  }
};

TEST_F(HelpWindowTest, TwoPanesWhenWideOneWhenNarrowTextsWrapAtWords) {
  std::vector<HelpLine> wide = LayoutHelp(Sections(), 76);
  EXPECT_EQ(wide.size(), 13u) << "the sections side by side";
  ASSERT_EQ(wide[0].size(), 2u);
  EXPECT_EQ(wide[0][1].text, "Dialogs");
  EXPECT_EQ(wide[0][1].col, 39);

  std::vector<HelpLine> narrow = LayoutHelp(Sections(), 40);
  EXPECT_EQ(narrow[0][0].text, "Keys");
  // The first section takes its title and 12 entries, 13 lines. Then come a blank line, the second
  // title at index 14, and one entry wrapped over indexes 15 and 16, 17 lines in all.
  EXPECT_EQ(narrow.size(), 13u + 1 + 1 + 2) << "one pane: the second section below, wrapped";
  for (const HelpLine& line : narrow)
    for (const HelpPiece& p : line) EXPECT_LE(p.col + os2::tty::TextWidth(p.text), 40) << p.text;
  EXPECT_EQ(narrow[15].back().text, "the next control, and a text long");
  EXPECT_EQ(narrow[16].back().text, "enough to wrap at a word");
  EXPECT_EQ(narrow[16].back().col, narrow[15].back().col) << "under its own column";
}

TEST_F(HelpWindowTest, ScrollsWhereItDoesNotFitAndClosesOnEscOrQ) {
  HelpWindow help;
  help.Open(Sections());
  os2::tty::Canvas canvas(12, 44);
  os2::tty::Theme theme = os2::tty::Theme::Mono(true);
  // Eleven rows less the top and bottom borders leave nine for text, hence "1-9 of 17" below and
  // "more" on row 10.
  help.Paint(canvas, {0, 0, 11, 44}, theme);
  EXPECT_NE(canvas.RowText(0).find(" Help "), std::string::npos);
  EXPECT_NE(canvas.RowText(1).find("Keys"), std::string::npos);
  EXPECT_NE(canvas.RowText(10).find("more"), std::string::npos);
  EXPECT_EQ(FitStatus(help.Status(), 80),
            "help 1-9 of 17, Esc or q closes  Up Down PgUp PgDn Home End scroll");
  help.Key(VK_END, 0);
  help.Paint(canvas, {0, 0, 11, 44}, theme);
  EXPECT_NE(canvas.RowText(9).find("to wrap at a word"), std::string::npos) << canvas.RowText(9);
  help.Key(VK_PAGEUP, 0);
  help.Wheel(-1);
  help.Paint(canvas, {0, 0, 11, 44}, theme);
  // With its range the first part needs at least 31 columns, so at 30 the shorter wording is used.
  EXPECT_EQ(FitStatus(help.Status(), 30), "help, Esc or q closes");
  help.Key(0, 'x');
  EXPECT_TRUE(help.open());
  help.Key(0, 'q');
  EXPECT_FALSE(help.open());
  help.Open(Sections());
  help.Key(VK_ESC, 0x1B);
  EXPECT_FALSE(help.open());
}

}  // namespace
}  // namespace mirravane
