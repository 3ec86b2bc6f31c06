// key_commands_test.cpp - what keys mean after the escape key, and the hint the table makes.
#include <gtest/gtest.h>

#include <string>

#include <tty_text.h>

#include "terminal/key_commands.h"
#include "terminal/scroll_view.h"

namespace mirravane {
namespace {

using Meaning = EscapeKeys::Meaning;

// Each case arms a new EscapeKeys with Ctrl-A and feeds it one more key, which either gives a
// command, asks for the escape key itself or is dropped. Whichever it is, the escape state must
// end there. A letter typed with Ctrl held arrives as a control code, so 0x13 has to come out as
// 's'.
TEST(EscapeKeys, CommandsWithAndWithoutCtrlHeld) {
  struct Case {
    const char* name;
    ULONG flags;
    USHORT ch, vk;
    Meaning meaning;
    char command;
  } cases[] = {
      {"s", KC_CHAR, 's', 0, Meaning::kCommand, 's'},
      {"Ctrl-S", KC_CHAR | KC_CTRL, 0x13, 0, Meaning::kCommand, 's'},
      {"Ctrl-Q", KC_CHAR | KC_CTRL, 0x11, 0, Meaning::kCommand, 'q'},
      {"S", KC_CHAR | KC_SHIFT, 'S', 0, Meaning::kCommand, 's'},
      {"?", KC_CHAR, '?', 0, Meaning::kCommand, '?'},
      {"[", KC_CHAR, '[', 0, Meaning::kCommand, '['},
      {"Ctrl-A again", KC_CHAR | KC_CTRL, 0x01, 0, Meaning::kEscape, 0},
      {"Esc", KC_CHAR | KC_VIRTUALKEY, 0x1B, VK_ESC, Meaning::kNothing, 0},
      {"an arrow", KC_VIRTUALKEY, 0, VK_UP, Meaning::kCommand, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EscapeKeys keys(1);
    EXPECT_EQ(keys.Feed(KC_CHAR | KC_CTRL, 0x01, 0), Meaning::kArmed);
    EXPECT_TRUE(keys.armed());
    EXPECT_EQ(keys.Feed(c.flags, c.ch, c.vk), c.meaning);
    // The command is compared just for kCommand; the arrow case yields that meaning with a command
    // of 0, which stands for no character.
    if (c.meaning == Meaning::kCommand) {
      EXPECT_EQ(keys.command(), c.command);
    }
    EXPECT_FALSE(keys.armed());
    EXPECT_EQ(keys.Feed(KC_CHAR, 's', 0), Meaning::kKey) << "one command per escape key";
  }
  EscapeKeys other(20);  // Ctrl-T
  EXPECT_EQ(other.Feed(KC_CHAR | KC_CTRL, 0x01, 0), Meaning::kKey);
  // Here the Ctrl flag comes with the letter itself instead of code 20, and both forms must arm.
  EXPECT_EQ(other.Feed(KC_CHAR | KC_CTRL, 't', 0), Meaning::kArmed);
  EXPECT_EQ(EscapeKeyName(20), "Ctrl-T");
}

// Hints appear in the order they were added, while the rank decides which go first when space is
// short: the highest number is dropped soonest.
TEST(CommandTable, TheHintOffersWhatWorksAndFitsNarrowScreens) {
  CommandTable table;
  int ran = 0;
  auto add = [&](char key, const char* hint, int rank, bool in_dialog) {
    table.Add({key, hint, std::string("help for ") + hint, rank, in_dialog, [&] { ++ran; }});
  };
  add('s', "send", 1, false);
  add('r', "receive", 3, false);
  add('e', "echo", 2, true);
  add('?', "help", 0, false);
  add('q', "quit", 0, true);
  EXPECT_EQ(FitStatus(table.Hint(1, false), 80),
            "Ctrl-A: s send  r receive  e echo  ? help  q quit");
  // Ranks 0 and 1 fill exactly 30 columns, so echo at rank 2 and receive at rank 3 are left out.
  EXPECT_EQ(FitStatus(table.Hint(1, false), 30), "Ctrl-A: s send  ? help  q quit");
  EXPECT_EQ(FitStatus(table.Hint(1, true), 80), "Ctrl-A: e echo  q quit  (a dialog is open)");
  ASSERT_NE(table.Find('q'), nullptr);
  table.Find('q')->run();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(table.Find('z'), nullptr);
}

TEST(ScrollView, HoldsItsLinesWhileMoreArriveAndClampsAtTheEnds) {
  ScrollView view;
  LineRange range{0, 100};
  view.Enter(range, 20);
  EXPECT_EQ(view.Top(range, 20), 80);
  EXPECT_TRUE(view.AtEnd(range, 20));
  view.Key(range, 20, VK_PAGEUP, 0);
  // A page moves by 19 of the 20 rows, from 80 to 61.
  EXPECT_EQ(view.Top(range, 20), 61) << "a page keeps one line of the last in view";
  range.end = 150;  // fifty lines arrive: the view stays on its lines
  EXPECT_EQ(view.Top(range, 20), 61);
  range.first = 70;  // the oldest are dropped past the view's top: it shows the oldest there is
  EXPECT_EQ(view.Top(range, 20), 70);
  view.Key(range, 20, VK_HOME, 0);
  view.Key(range, 20, VK_UP, 0);
  EXPECT_EQ(view.Top(range, 20), 70);
  view.Key(range, 20, VK_END, 0);
  view.Key(range, 20, VK_DOWN, 0);
  // The last full view starts at 150 - 20 = 130, and Down cannot pass it.
  EXPECT_EQ(view.Top(range, 20), 130);
  std::vector<StatusPart> status = view.Status(range, 20, "scrollback");
  EXPECT_EQ(FitStatus(status, 80),
            "scrollback 61-80 of 80, Esc leaves  PgUp PgDn Up Down Home End move");
  EXPECT_EQ(FitStatus(status, 40), "scrollback 61-80 of 80, Esc leaves");
  view.Key(range, 20, 0, 'q');
  EXPECT_FALSE(view.active());
}

}  // namespace
}  // namespace mirravane
