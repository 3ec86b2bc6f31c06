// profile_text_test.cpp - the text form alone: what the parser accepts, what it refuses, and
// that serializing then parsing gives back the same profile for names with any byte anywhere.
#include "profile_text.h"

#include <gtest/gtest.h>

namespace {

using pmshapi::Application;
using pmshapi::Entry;
using pmshapi::Parse;
using pmshapi::Profile;
using pmshapi::Serialize;

TEST(ProfileText, AcceptsWhatAPersonMightWrite) {
  struct Row {
    const char* label;
    std::string text;
    Profile expected;
  };
  const Row rows[] = {
      {"empty file", "", Profile{}},
      {"comments and blank lines", "# a\n; b\n   # c\n\n \t\n", Profile{}},
      {"value, upper-case hex, tabs", "[A]\nk\t=\t0A Ff\n", Profile{{{"A", {{"k", "\x0a\xff"}}}}}},
      {"empty value", "[A]\nk =\n", Profile{{{"A", {{"k", ""}}}}}},
      {"continuation lines", "[A]\nk = 01\n    02 03\n\t04\n",
       Profile{{{"A", {{"k", "\1\2\3\4"}}}}}},
      {"CR LF and a byte-order mark", "\xef\xbb\xbf[A]\r\nk = 01\r\n",
       Profile{{{"A", {{"k", "\1"}}}}}},
      {"escapes", "[\\#a\\]]\n\\x20k\\=\\x20 = 00\n",
       Profile{{{"#a]", {{" k= ", std::string(1, '\0')}}}}}},
      {"section opened twice is merged", "[A]\nk = 01\n[B]\nk = 02\n[A]\nj = 03\n",
       Profile{{{"A", {{"k", "\1"}, {"j", "\3"}}}, {"B", {{"k", "\2"}}}}}},
      {"empty section is dropped", "[A]\n[B]\nk = 01\n", Profile{{{"B", {{"k", "\1"}}}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Parse(row.text), row.expected);
  }
}

TEST(ProfileText, RefusesAnythingAmbiguousOrMalformed) {
  const char* const rows[] = {
      "k = 01\n",               // key before any section
      "[A]\nk 01\n",            // no '='
      "[A]\n= 01\n",            // empty key
      "[]\nk = 01\n",           // empty application
      "[A\nk = 01\n",           // unclosed section
      "[A] x\nk = 01\n",        // text after the section
      "[A]\nk = 1\n",           // one hex digit
      "[A]\nk = 012\n",         // three hex digits
      "[A]\nk = zz\n",          // not hex
      "[A]\nk = 01\nk = 02\n",  // the same key twice
      "[A]\n  01\n",            // continuation without a key
      "[A]\nk = 01\n\n  02\n",  // continuation after a blank line
      "[A]\nk\\ = 01\n",        // unknown escape
      "[A]\nk\\x4 = 01\n",      // short \x escape
      "[A]\nk\\x00 = 01\n",     // NUL in a name
      "[A]\nk\\",               // dangling backslash
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Parse(text), std::nullopt);
  }
}

TEST(ProfileText, EveryByteRoundTripsInEveryPositionOfAName) {
  for (int b = 1; b < 256; ++b) {
    const std::string c(1, static_cast<char>(b));
    for (const std::string& name : {c, c + "a", "a" + c, "a" + c + "a", c + c}) {
      Profile profile{{{name, {{name, c}}}}};
      const std::string text = Serialize(profile);
      ASSERT_EQ(Parse(text), profile) << "byte " << b << " in \"" << name << "\":\n" << text;
    }
  }
}

}  // namespace
