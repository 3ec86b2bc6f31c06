// names_test.cpp - the file dialog's pure name work: wildcard patterns, splitting and joining,
// names shown with escapes and typed back.
#include <gtest/gtest.h>

#include "names.h"
#include "shown_names.h"
#include "wildcard.h"

namespace {

using namespace os2::pmctls;

// A pattern must cover the whole name, so "*.txt" refuses "a.txt.bak". In "read.*" the dot and the
// rest may be absent, which takes "read", but other text in their place does not match, which
// refuses "readme". The last row puts a run of stars before a letter the name lacks: a matcher
// that tries every way to share the name among the stars would appear to hang there.
TEST(Wildcard, MatchesAsThePlatformDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything.txt", true},
      {"*", ".hidden", true},
      {"*.txt", "a.txt", true},
      {"*.txt", "A.TXT", true},  // any case
      {"*.TXT", "notes.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "atxt", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b*", "xxbxxaxx", false},
      {"*.*", "README", true},  // "*.*" is every name
      {"read.*", "read", true},
      {"read.*", "readme", false},
      {"*.*", "a.b", true},
      {"", "", true},
      {"", "a", false},
      {"ä*", "äb", true},  // bytes beyond ASCII match only themselves
      {"*****************************b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match);
  }
  EXPECT_TRUE(HasWildcard("*.txt"));
  EXPECT_TRUE(HasWildcard("a?"));
  EXPECT_FALSE(HasWildcard("C:\\plain\\name"));
}

TEST(Names, SplitAndJoin) {
  struct Case {
    const char* name;
    const char* folder;
    const char* last;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a\\", "b.txt"},
      {"C:\\a\\", "C:\\a\\", ""},
      {"D:x", "D:", "x"},  // a drive with a relative rest
      {"\\top", "\\", "top"},
      {"sub/file", "sub/", "file"},
      {"x", "", "x"},
      {"", "", ""},
      {"1:x", "", "1:x"},  // not a drive letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitName s = SplitLast(c.name);
    EXPECT_EQ(s.folder, c.folder);
    EXPECT_EQ(s.last, c.last);
  }
  EXPECT_EQ(JoinName("C:\\", "a"), "C:\\a");
  EXPECT_EQ(JoinName("C:\\x", "a"), "C:\\x\\a");
  EXPECT_EQ(JoinName("", "a"), "a");
}

// Every name shows without a byte a terminal acts on or a bidi control, and typed back as
// shown it is the same name again.
TEST(ShownNames, EscapeWhatATerminalWouldActOnAndTakeItBack) {
  struct Case {
    std::string raw;
    const char* shown;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"with space", "with space"},
      {"\xc3\xa9t\xc3\xa9 \xe2\x9c\x93.txt", "\xc3\xa9t\xc3\xa9 \xe2\x9c\x93.txt"},  // UTF-8 stays
      {"a\xe2\x80\xaetxt.exe", "a\\u202etxt.exe"},  // right-to-left override
      {"\xe2\x80\xad\xe2\x80\xac", "\\u202d\\u202c"},
      {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},  // isolates
      {"\xe2\x80\x8f\xd8\x9c", "\\u200f\\u061c"},        // marks
      {"line\xe2\x80\xa8two", "line\\u2028two"},
      {"tab\there", "tab\\x09here"},
      {"esc\x1b[31m", "esc\\x1b[31m"},
      {"new\nline\r", "new\\x0aline\\x0d"},
      {"del\x7f", "del\\x7f"},
      {"c1\xc2\x85", "c1\\u0085"},
      {"bad\xff\xfe", "bad\\xff\\xfe"},
      {"cut\xe2\x80", "cut\\xe2\\x80"},           // a sequence cut short
      {"over\xc0\xaf", "over\\xc0\\xaf"},         // an overlong '/'
      {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},  // a surrogate
      {"\xf0\x9f\x99\x82.txt", "\xf0\x9f\x99\x82.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(ShownName(c.raw), c.shown);
    std::string back;
    ASSERT_TRUE(TypedName(c.shown, &back));
    EXPECT_EQ(back, c.raw);
  }
}

TEST(ShownNames, RefusesBackslashesThatStartNoEscape) {
  struct Case {
    const char* typed;
    bool taken;
    std::string raw = {};
  } cases[] = {
      {"\\x1B", true, "\x1b"},  // hex digits in either case
      {"\\u202E", true, "\xe2\x80\xae"},
      {"\\xc3\\xa9", true, "\xc3\xa9"},  // bytes that together are UTF-8
      {"D:\\docs", false},
      {"..\\a.txt", false},
      {"trailing\\", false},
      {"\\x2f", false},  // '/' would change which folder the name is in
      {"\\x5c", false},  // a backslash
      {"\\x00", false},
      {"\\x41", false},  // shown as it is, so never written as an escape
      {"\\u0041", false},
      {"\\u00e9", false},
      {"\\x1", false},
      {"\\u202", false},
      {"\\xzz", false},
      {"\\U202E", false},  // only the letters x and u start an escape
      {"\\X1B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string raw = "untouched";
    EXPECT_EQ(TypedName(c.typed, &raw), c.taken);
    EXPECT_EQ(raw, c.taken ? c.raw : "untouched");
  }
}

}  // namespace
