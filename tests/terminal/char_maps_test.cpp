// char_maps_test.cpp - every map on the bytes it changes, whole and split at every place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/char_maps.h"

namespace mirravane {
namespace {

CharMap Map(const std::string& list) {
  CharMap map;
  std::string error;
  EXPECT_TRUE(ParseCharMapList(list, &map, &error)) << error;
  return map;
}

std::string Apply(const CharMap& map, const std::string& in) {
  CharMapper mapper(map);
  std::string out;
  mapper.Apply(in, &out);
  return out;
}

TEST(CharMaps, EachMapOnWholeAndSplitInput) {
  struct Case {
    const char* maps;
    std::string in, out;
  } cases[] = {
      {"", "a\rb\nc\r\nd\x08\x7f", "a\rb\nc\r\nd\x08\x7f"},
      {"lfcrlf", "one\ntwo\r\nthree\n", "one\r\ntwo\r\nthree\r\n"},
      {"crlf", "one\rtwo\r\n", "one\ntwo\n"},
      {"crcrlf", "one\rtwo\r\nthree\r\r\n", "one\r\ntwo\r\nthree\r\n\r\n"},
      {"igncr", "one\r\ntwo\r", "one\ntwo"},
      {"ignlf", "one\ntwo\r\n", "onetwo\r"},
      {"lfcr", "one\ntwo\r\n", "one\rtwo\r"},
      {"delbs", "ab\x7f\x08", "ab\x08\x08"},
      {"bsdel", "ab\x08\x7f", "ab\x7f\x7f"},
      {"igncr,lfcrlf", "one\r\ntwo\n", "one\r\ntwo\r\n"},
      {"crlf,crcrlf", "a\r", "a\n"},  // of the CR rules crlf wins, as picocom's order has it
      {"none", "a\r\n", "a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("maps ") + c.maps);
    CharMap map = Map(c.maps);
    EXPECT_EQ(Apply(map, c.in), c.out);
    // The same bytes in two reads, split at every place: a CR at the end of the first and its
    // LF at the start of the second are still one pair.
    for (std::size_t cut = 1; cut < c.in.size(); ++cut) {
      SCOPED_TRACE("split at " + std::to_string(cut));
      CharMapper mapper(map);
      std::string out;
      mapper.Apply(c.in.substr(0, cut), &out);
      mapper.Apply(c.in.substr(cut), &out);
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(CharMaps, ResetForgetsTheCrOfTheLastKey) {
  CharMapper mapper(Map("crcrlf"));
  std::string out;
  mapper.Apply(std::string("\r"), &out);
  mapper.Reset();
  mapper.Apply(std::string("\n"), &out);  // Ctrl-J typed after Enter: a key of its own
  EXPECT_EQ(out, "\r\n\n");
}

// Typed, crlf is a CR that goes out as CR LF (Enter as CR LF); picocom's crlf (CR as LF) is
// kept for what arrives and the echo. The other rules are the same both ways.
TEST(CharMaps, CrlfOfTheOutputMapSendsCrLf) {
  struct Case {
    const char* maps;
    std::string typed, sent;
  } cases[] = {
      {"crlf", "a\r", "a\r\n"},   {"crlf,delbs", "a\r\x7f", "a\r\n\x08"},
      {"crcrlf", "a\r", "a\r\n"}, {"lfcr", "a\n", "a\r"},
      {"", "a\r", "a\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maps);
    EXPECT_EQ(Apply(AsOutputMap(Map(c.maps)), c.typed), c.sent);
  }
  EXPECT_EQ(Apply(Map("crlf"), "a\r"), "a\n") << "arriving, crlf is CR to LF";
}

TEST(CharMaps, NamesAreCheckedAndWrittenBack) {
  CharMap map;
  std::string error;
  EXPECT_FALSE(ParseCharMapList("lfcrlf,crnl", &map, &error));
  EXPECT_NE(error.find("crnl"), std::string::npos) << error;
  EXPECT_NE(error.find("lfcrlf"), std::string::npos) << "the message names the maps there are";
  EXPECT_TRUE(ParseCharMapList(",delbs,,crcrlf,", &map, &error));
  EXPECT_EQ(CharMapText(map), "crcrlf,delbs");
  EXPECT_TRUE(IsCharMapName("none"));
  EXPECT_FALSE(IsCharMapName("CRLF"));
}

}  // namespace
}  // namespace mirravane
