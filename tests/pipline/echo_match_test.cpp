// echo_match_test.cpp - the echo rules and the prompt watch, walked through scripted
// exchanges: what is sent, what comes back, and what each received byte is taken for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "echo_match.h"

namespace {

// One exchange, as steps:
//   "s:TEXT"   each character of TEXT sent (line 1, columns counting from 1)
//   "e"        a line end sent
//   "r:BYTES=KINDS"  bytes received; KINDS has one letter per byte: A answer, L line end,
//              O the device's own, M mismatch, T the other half of a line end's CR LF
//   "p"        the device's prompt came (EchoAfterPrompt), "t" its turn (EchoDeviceTurn),
//   "f"        a wait ran out and the upload went on (EchoForget)
//   "q=KIND"   the device fell quiet (EchoSilence), which says KIND
struct Exchange {
  const char* name;
  BOOL verify;
  std::vector<std::string> steps;
  ULONG unanswered;         // left at the end
  const char* prompt = "";  // the prompt text the matcher knows
};

char KindLetter(ULONG kind) {
  switch (kind) {
    case ECHO_ANSWER:
      return 'A';
    case ECHO_LINE_END:
      return 'L';
    case ECHO_OWN:
      return 'O';
    case ECHO_MISMATCH:
      return 'M';
    case ECHO_LINE_END_TAIL:
      return 'T';
  }
  return '?';
}

void RunExchange(const Exchange& x) {
  SCOPED_TRACE(x.name);
  ECHO_MATCH m;
  EchoStart(&m, x.verify, x.prompt);
  ULONG column = 0;
  for (const std::string& step : x.steps) {
    SCOPED_TRACE(step);
    if (step.rfind("s:", 0) == 0) {
      for (char c : step.substr(2)) ASSERT_TRUE(EchoSent(&m, c, FALSE, 1, ++column));
    } else if (step == "e") {
      ASSERT_TRUE(EchoSent(&m, '\r', TRUE, 1, ++column));
    } else if (step.rfind("r:", 0) == 0) {
      std::size_t eq = step.rfind('=');
      std::string bytes = step.substr(2, eq - 2), kinds;
      for (char c : bytes) kinds += KindLetter(EchoReceived(&m, static_cast<BYTE>(c)));
      EXPECT_EQ(kinds, step.substr(eq + 1));
    } else if (step == "p") {
      EchoAfterPrompt(&m);
    } else if (step == "t") {
      EchoDeviceTurn(&m);
    } else if (step == "f") {
      EchoForget(&m);
    } else if (step.rfind("q=", 0) == 0) {
      EXPECT_EQ(std::string(1, KindLetter(EchoSilence(&m))), step.substr(2));
    }
    EXPECT_LE(m.answered, m.sent);
  }
  EXPECT_EQ(m.count, x.unanswered);
}

TEST(EchoMatch, Exchanges) {
  const Exchange rows[] = {
      {"faithful, CR echoed CR LF", TRUE, {"s:ab", "r:ab=AA", "e", "r:\r\n=LT"}, 0},
      {"CR echoed alone, then LF alone",
       TRUE,
       {"s:a", "r:a=A", "e", "r:\r=L", "s:b", "r:b=A", "e", "r:\n=L"},
       0},
      {"LF CR swallowed the other way", TRUE, {"s:a", "r:a=A", "e", "r:\n\r=LT"}, 0},
      {"only the next byte is swallowed", TRUE, {"s:a", "r:a=A", "e", "r:\rx\n=LOO"}, 0},
      {"what came before the first echo is the device's",
       TRUE,
       {"s:x", "r:MicroPython v1\r\n>>> x=OOOOOOOOOOOOOOOOOOOOA"},
       0},
      {"a Forth reply before its newline",
       TRUE,
       {"s:1 .", "r:1 .=AAA", "e", "r: 1  ok\n=OOOOOOL"},
       0},
      {"the prompt before the next line's echo",
       TRUE,
       {"s:a", "r:a=A", "e", "r:\r\n>>> =LTOOOO", "s:b", "r:>b=OA"},
       0},
      {"nothing unanswered: nothing is compared", TRUE, {"s:a", "r:aZZ=AOO"}, 0},
      {"verify: a difference answers nothing", TRUE, {"s:ab", "r:aX=AM", "r:b=A"}, 0},
      // A CR is held until the next byte tells a newline from a redraw, or the device is quiet.
      {"verify: a newline for a character is a difference",
       TRUE,
       {"s:ab", "e", "r:a\r=AO", "q=M"},
       2},
      {"verify: a CR LF for a character is a difference at once", TRUE, {"s:ab", "r:a\r\n=AOM"}, 1},
      {"no verify: a wrong byte is an echo", FALSE, {"s:ab", "r:aX=AA"}, 0},
      {"no verify: a newline catches up with the line end",
       FALSE,
       {"s:abc", "e", "r:a\r\n=AOL", "s:d", "r:d=A"},
       0},
      {"no verify: a lone CR, then quiet, answers nothing", FALSE, {"s:abc", "r:a\r=AO", "q=O"}, 2},
      {"several unanswered, answered in order", TRUE, {"s:abcd", "r:ab=AA", "r:cd=AA"}, 0},
      {"after the prompt: newlines and indentation are the device's",
       TRUE,
       {"p", "s:x", "r:\r\n    x=OOOOOOA"},
       0},
      {"after the prompt: anything else is echo", TRUE, {"p", "s:x", "r:#=M"}, 1},
      {"after the prompt: a blank answers a blank", TRUE, {"p", "s: x", "r: x=AA"}, 0},
      {"after the prompt: a line end still takes a newline", TRUE, {"p", "e", "r:\r\n=LT"}, 0},
      {"the device's turn on request", TRUE, {"s:a", "r:a=A", "t", "s:b", "r:zzb=OOA"}, 0},
      {"forgotten characters never answer", TRUE, {"s:abc", "f", "s:d", "r:abcd=OOOA"}, 0},
      // The next line's first blank goes out before the device's prompt comes.
      {"the blank that ends a known prompt is the prompt's",
       TRUE,
       {"s:a", "r:a=A", "e", "r:\r=L", "s: x", "r:\n>>>  x=TOOOOAA"},
       0,
       ">>> |... "},
      {"without the prompt known, its blank is taken for the echo",
       TRUE,
       {"s:a", "r:a=A", "e", "r:\r=L", "s: x", "r:\n>>>  x=TOOOAOM"},
       1},
      {"a one-byte prompt cannot be told from an echo",
       TRUE,
       {"s:a", "r:a=A", "e", "r:\r=L", "s:x", "r:\nxx=TAO"},
       0,
       "x"},
      // A device that showed its prompt before the newline shows none after it.
      {"Forth: after its prompt and newline a line that begins like the prompt is echo",
       TRUE,
       {"s:1 .", "r:1 .=AAA", "e", "r: ok\n=OOOL", "s:ok 2", "r:ok 2=AAAA"},
       0,
       "ok"},
      {"Python: its prompt after the newline, then the echo of a line that begins like it",
       TRUE,
       {"s:a", "r:a=A", "e", "r:\r\nok=LTOO", "s:ok", "r:ok=AA"},
       0,
       "ok"},
      {"only what came in the device's turn ends a prompt",
       TRUE,
       {"s:a", "r:a=A", "e", "r:\r=L", "s:b", "r:\nb=TA"},
       0,
       "ab"},
  };
  for (const Exchange& x : rows) RunExchange(x);
}

// What recorded line editors and devices send back for a typed line: redraws are never taken
// for a difference, a wrong echo is one at once.
TEST(EchoMatch, LineEditorsAndWrongEchoes) {
  const Exchange rows[] = {
      // Gforth draws the line anew after each key: backspaces to its start, then the line.
      {"Gforth's backspace redraw",
       TRUE,
       {"p", "s::", "r::\b:\b=AOOO", "s: ", "r:: \b\b: \b\b=OAOOOOOO", "e",
        "r:\b\b:  ok\r\n=OOOOOOOLT"},
       0},
      // readline wraps a line at the screen's edge with a blank and a CR, then writes the
      // character over the blank.
      {"readline's wrap", TRUE, {"p", "s:abc", "r:ab \rc=AAOOA"}, 0},
      {"bash's bracketed paste toggles",
       TRUE,
       {"s:ls", "r:\x1b[?2004hbash$ ls=OOOOOOOOOOOOOOAA", "e", "r:\r\n\x1b[?2004l\r=LTOOOOOOOOO"},
       0},
      {"a cursor move is a redraw", TRUE, {"s:ab", "r:a\x1b[Db\x1b[Cb=AOOOAOOOO"}, 0},
      {"a colour and a title show nothing",
       TRUE,
       {"p", "s:x", "r:\x1b[1;32m\x1b]0;title\x07x=OOOOOOOOOOOOOOOOOA"},
       0},
      {"an upper-casing device after its prompt", TRUE, {"p", "s:p", "r:P=M"}, 1},
      {"a wrong echo of the line end right after the line",
       TRUE,
       {"s:ab", "r:ab=AA", "e", "r:X=M"},
       1},
      {"a redrawn line that shows another character answers nothing",
       TRUE,
       {"p", "s:ab", "r:a\b=AO", "r:aX=OO"},
       1},
      {"a wrong blank without a CR after it", TRUE, {"p", "s:ab", "r:a x=AOM"}, 1},
  };
  for (const Exchange& x : rows) RunExchange(x);
  ECHO_MATCH m;
  EchoStart(&m, TRUE, "");
  EchoAfterPrompt(&m);
  ASSERT_TRUE(EchoSent(&m, 'a', FALSE, 1, 1));
  ASSERT_TRUE(EchoSent(&m, 'b', FALSE, 1, 2));
  for (char c : std::string("a\baX")) EchoReceived(&m, static_cast<BYTE>(c));
  BYTE instead = 0;
  ASSERT_TRUE(EchoInstead(&m, &instead)) << "what the redraw showed instead, for the reason";
  EXPECT_EQ(instead, 'X');
}

TEST(EchoMatch, PositionsAndCapacity) {
  ECHO_MATCH m;
  EchoStart(&m, TRUE, "");
  EXPECT_EQ(EchoOldest(&m), nullptr);
  ASSERT_TRUE(EchoSent(&m, 'q', FALSE, 7, 3));
  const ECHO_ITEM* po = EchoOldest(&m);
  ASSERT_NE(po, nullptr);
  EXPECT_EQ(po->ch, 'q');
  EXPECT_EQ(po->line, 7u);
  EXPECT_EQ(po->column, 3u);
  EchoReceived(&m, 'q');
  for (ULONG i = 0; i < ECHO_MAX_PENDING; ++i) ASSERT_TRUE(EchoSent(&m, 'a', FALSE, 1, i));
  EXPECT_FALSE(EchoSent(&m, 'b', FALSE, 1, 0)) << "a full ring takes nothing";
  // The ring wraps: all are answered in order and the count comes back to 0.
  for (ULONG i = 0; i < ECHO_MAX_PENDING; ++i) ASSERT_EQ(EchoReceived(&m, 'a'), ECHO_ANSWER);
  EXPECT_EQ(m.count, 0u);
  EXPECT_EQ(m.answered, m.sent);
}

struct PromptRow {
  const char* name;
  const char* prompt;  // as typed, escapes undecoded
  std::string fed;
  int seen_at;  // index of the byte with which the prompt is seen; -1: never
};

TEST(PromptWatch, SeenWhenWhatCameEndsWithAPrompt) {
  const PromptRow rows[] = {
      {"MicroPython", ">>> ", "\r\n1\r\n>>> ", 8},
      {"a prompt inside the text counts once it is the end", "> ", "a > b", 3},
      {"Forth's ok, then its newline", "ok", " 3  ok\n", 5},
      {"a partial prompt is not one", ">>> ", "\r\n>>", -1},
      {"alternatives", ">>> |... ", "\r\n... ", 5},
      {"the second alternative of three", "=> |ok|$ ", "\r\nok", 3},
      {"empty alternatives name nothing", "|ok||", "ok", 1},
      {"an escaped bar is a bar", "a\\x7cb", "a|b", 2},
      {"escapes", "\\r\\n> ", "\r\n> ", 3},
      {"overlapping start", "aab", "aaab", 3},
      {"empty prompt: seen at once", "", "", -2},
  };
  for (const PromptRow& row : rows) {
    SCOPED_TRACE(row.name);
    PROMPT_WATCH w;
    PromptStart(&w, row.prompt);
    EXPECT_FALSE(PromptFeed(&w, '>')) << "disarmed, nothing counts";
    PromptArm(&w);
    if (row.seen_at == -2) {
      EXPECT_TRUE(w.seen);
      continue;
    }
    int seen_at = -1;
    for (std::size_t i = 0; i < row.fed.size(); ++i)
      if (PromptFeed(&w, static_cast<BYTE>(row.fed[i])) && seen_at < 0)
        seen_at = static_cast<int>(i);
    EXPECT_EQ(seen_at, row.seen_at);
    PromptArm(&w);
    EXPECT_FALSE(w.seen) << "arming starts anew";
    PromptDisarm(&w);
    EXPECT_FALSE(w.seen);
  }
}

TEST(PromptWatch, TooManyOrTooLongAlternativesStayInBounds) {
  PROMPT_WATCH w;
  PromptStart(&w, "a|b|c|d|e|f|g|h|i|j|k");
  EXPECT_EQ(w.count, static_cast<ULONG>(PROMPT_MAX_ALTERNATIVES));
  PromptArm(&w);
  EXPECT_FALSE(PromptFeed(&w, 'k')) << "the alternatives past the last one kept are dropped";
  EXPECT_TRUE(PromptFeed(&w, 'h'));

  std::string longest(PROMPT_LEN * 3, 'x');
  PromptStart(&w, longest.c_str());
  EXPECT_LE(w.longest, static_cast<ULONG>(PROMPT_LEN));
  PromptArm(&w);
  bool seen = false;
  for (int i = 0; i < 200; ++i) seen = PromptFeed(&w, 'x');
  EXPECT_TRUE(seen);
}

}  // namespace
