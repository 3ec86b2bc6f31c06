// names_test.cpp - the file dialog's pure name work: wildcard patterns, splitting and joining.
#include <gtest/gtest.h>

#include "names.h"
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

// In each row folder and last put together give the input back, because the separator or the
// drive's colon stays with the folder.
TEST(Names, SplitJoinAndKinds) {
  struct Case {
    const char* name;
    const char* folder;
    const char* last;
    bool absolute;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a\\", "b.txt", true},
      {"C:\\a\\", "C:\\a\\", "", true},
      {"D:x", "D:", "x", true},  // a drive with a relative rest counts as absolute
      {"\\top", "\\", "top", true},
      {"sub/file", "sub/", "file", false},
      {"x", "", "x", false},
      {"", "", "", false},
      {"1:x", "", "1:x", false},  // not a drive letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitName s = SplitLast(c.name);
    EXPECT_EQ(s.folder, c.folder);
    EXPECT_EQ(s.last, c.last);
    EXPECT_EQ(IsAbsolute(c.name), c.absolute);
  }
  EXPECT_EQ(JoinName("C:\\", "a"), "C:\\a");
  // A backslash goes in only where the folder lacks a separator. An empty folder gets none, since
  // "\a" would be an absolute name.
  EXPECT_EQ(JoinName("C:\\x", "a"), "C:\\x\\a");
  EXPECT_EQ(JoinName("", "a"), "a");
  EXPECT_TRUE(IsDriveRoot("D:\\"));
  EXPECT_FALSE(IsDriveRoot("D:\\x"));
  EXPECT_EQ(LastComponent("C:\\a\\b"), "b");
  EXPECT_EQ(LastComponent("C:\\"), "");
}

}  // namespace
