// script_wait_test.cpp - expect, sleep and discard against a session the test plays.
//
// Several patterns at once (the earliest match wins, the first listed on a tie), captures and
// what came before, patterns split across arrivals, what a match takes and leaves, the time
// limit on the session's clock, a line that ends, and a malformed pattern.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_script_session.h"

namespace mirravane {
namespace {

using testing::FakeScriptSession;
using testing::Joined;

// One row of the table test: the arrivals go to the fake session, the script runs over them, and
// printed is compared with Joined's text. In that text '|' stands both between two prints and for
// a newline inside a printed value.
struct ExpectCase {
  const char* what;
  // Held as std::string because a row may carry a zero byte: the last row gives the length 4 so
  // that the leading \0 does not end the text. An empty string is an arrival that brings no bytes.
  std::vector<std::string> arrivals;
  const char* script;
  const char* printed;
};

TEST(ScriptExpect, MatchesAsTheRemoteSends) {
  // The numbers printed are Lua's, counted from 1. In the tie row 'error' and 'err' both match at
  // the first byte of "error: disk", so index 1 comes back. In the position row '()' before '>' in
  // "xx>" captures 3, and as that match takes the whole text, '^x' then finds nothing and times
  // out.
  const ExpectCase cases[] = {
      {"the earliest match wins, whatever the list's order",
       {"U-Boot 2024\nboot> login: "},
       "local i, m = expect({'login: ', 'boot> '}, 1000) print(i, m.match, m.before)",
       "2\tboot> \tU-Boot 2024|"},
      {"a tie goes to the first pattern listed",
       {"error: disk"},
       "local i, m = expect({'error', 'err'}, 1000) print(i, m.match)",
       "1\terror"},
      {"captures, and what came before the match",
       {"dhcp...\nIP=10.0.0.7\n$ "},
       "local i, m = expect('IP=(%d+)%.%d+%.%d+%.(%d+)\\n', 1000)\n"
       "print(i, m[1], m[2], m.before, #m)",
       "1\t10\t7\tdhcp...|\t2"},
      {"a pattern split across arrivals",
       {"lo", "", "gi", "n", ": "},
       "print(expect('login: ', 1000))",
       "1\ttable:"},
      {"a match takes the text up to its end; the rest waits for the next",
       {"a1 a2 a3"},
       "for n = 1, 3 do local _, m = expect('a(%d)', 1000) print(m[1], m.before) end",
       "1\t|2\t |3\t "},
      {"what the time limit ends stays for the next expect",
       {"pass", "", "", "word: "},
       "print(expect('nothing', 50)) print(expect('word: ', 1000) ~= nil)",
       "nil\ttimeout|true"},
      {"a position capture and an anchor at what is kept",
       {"xx>"},
       "local _, m = expect('()>', 10) print(m[1]) print(expect('^x', 0))",
       "3|nil\ttimeout"},
      {"plain() matches magic characters as themselves",
       {"[sudo] password for me: "},
       "print(plain('[sudo] 1+1=2?'), expect(plain('[sudo] password'), 100) ~= nil)",
       "%[sudo%] 1%+1=2%?\ttrue"},
      {"discard() drops what waits",
       {"old prompt$ "},
       "sleep(10) print(discard()) print(expect('%$ ', 0))",
       "old prompt$ |nil\ttimeout"},
      {"sleep keeps what arrives for expect",
       {"ready"},
       "sleep(200) print(expect('ready', 0) ~= nil)",
       "true"},
      {"nothing but bytes: every byte value",
       {std::string("\0\xff\r\n", 4)},
       "local _, m = expect('\\r\\n', 100) print(#m.before, m.before:byte(1, -1))",
       "2\t0\t255"},
  };
  for (const ExpectCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScriptSession session;
    session.arrivals.assign(c.arrivals.begin(), c.arrivals.end());
    const ScriptOutcome out = RunScriptText("t.lua", c.script, {}, session);
    EXPECT_EQ(out.end, ScriptOutcome::End::kFinished) << out.message;
    // A copy, because the cut below shortens it. For "1\ttable: 0x..." the word is found at 2, so
    // resize(8) leaves "1\ttable:" without the space, which is how the row spells it.
    std::string printed = Joined(session.printed);
    // A table prints as "table: 0x...": its address is no part of the result.
    if (auto at = printed.find("table: "); at != std::string::npos) printed.resize(at + 6);
    EXPECT_EQ(printed, c.printed);
  }
}

// The scripts check the answer themselves: select(2, ...) picks expect's second result, and a
// failed assert would end the script as something other than kFinished. The C++ side then checks
// only how far the session's clock moved.
TEST(ScriptExpect, TimeLimitHoldsOnTheSessionsClock) {
  struct Case {
    const char* script;
    // Lower bound in the unit of the script's own limits. With the 100 allowed on top, the row for
    // 2500 accepts 2500 to 2600 and the row for 0 accepts 0 to 100.
    std::int64_t waited_at_least;
  };
  const Case cases[] = {
      {"assert(select(2, expect({'a', 'b'}, 2500)) == 'timeout')", 2500},
      {"assert(select(2, expect('a', 0)) == 'timeout')", 0},
      {"sleep(1234)", 1234},
      {"assert(select(2, expect('a')) == 'timeout')", 10000},  // the default limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FakeScriptSession session;
    const std::int64_t start = session.now;
    const ScriptOutcome out = RunScriptText("t.lua", c.script, {}, session);
    EXPECT_EQ(out.end, ScriptOutcome::End::kFinished) << out.message;
    EXPECT_GE(session.now - start, c.waited_at_least);
    // Each wait goes to the session in slices, never past the limit by more than one slice.
    EXPECT_LE(session.now - start, c.waited_at_least + 100);
    EXPECT_GE(session.polls, 1) << "even a limit of 0 looks at the line once";
  }
}

// Three calls meet the ended line: the first expect still matches what had arrived, the second
// gets nil, "closed" and the reason, and sleep returns normally so that the script reaches its
// last print.
TEST(ScriptExpect, LineThatEndsAnswersClosed) {
  FakeScriptSession session;
  // After 'bye' is matched the "\r\n" is still kept, but it holds no 'more', so the second expect
  // can only end by the limit or by the line's end.
  session.arrivals = {"bye\r\n"};
  session.ends_when_dry = true;
  const ScriptOutcome out = RunScriptText("t.lua",
                                          "print(expect('bye', 1000) ~= nil)\n"
                                          "print(expect('more', 60000))\n"
                                          "sleep(500) print('slept')",
                                          {}, session);
  EXPECT_EQ(out.end, ScriptOutcome::End::kFinished) << out.message;
  EXPECT_EQ(Joined(session.printed),
            "true|nil\tclosed\texec: sh: the program ended (exit status 0)|slept");
  // The bound is the sum of the two expect limits. Waiting out the second one would bring the
  // clock to at least 60000, and the sleep of 500 would come on top.
  EXPECT_LT(session.now, 1000 + 60000) << "a closed line is not waited on until the limit";
}

TEST(ScriptExpect, BadArgumentsNameTheScriptsLine) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"\nexpect('[abc', 10)", "t.lua:2: malformed pattern (missing ']')"},
      {"expect({}, 10)", "t.lua:1: bad argument #1 to 'expect' (no pattern)"},
      {"expect({'a', 7}, 10)", "t.lua:1: expect: pattern 2 is a number, not a string"},
      {"expect('a', -1)", "t.lua:1: bad argument #2 to 'expect'"},
      {"sleep()", "t.lua:1: bad argument #1 to 'sleep'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FakeScriptSession session;
    session.arrivals = {"xyz"};
    const ScriptOutcome out = RunScriptText("t.lua", c.script, {}, session);
    EXPECT_EQ(out.end, ScriptOutcome::End::kFailed);
    EXPECT_EQ(out.status, 1);
    // Only the beginning is compared, since some rows stop before the detail: "bad argument #2 to
    // 'expect'" leaves open whatever reason follows it.
    EXPECT_THAT(out.message, ::testing::StartsWith(c.message));
  }
}

}  // namespace
}  // namespace mirravane
