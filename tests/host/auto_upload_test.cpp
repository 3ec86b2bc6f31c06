// auto_upload_test.cpp - the trigger matcher fed byte by byte, in random splits, with
// overlapping prefixes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pipcall/auto_upload.h"

namespace mirravane {
namespace {

// Checks that TriggerMatcher counts the complete occurrences of a trigger in a byte stream,
// wherever the stream is cut. One test runs a table of awkward streams, first in a single Feed and
// then through CountInSplits, and the other plants triggers in random noise and compares the
// totals.
const std::string kTrigger =
    "\xFE\xFF"
    "UP";

// One matcher serves the whole stream, so a partial match has to survive from one Feed to the
// next. The result is the sum of what the calls return.
std::size_t CountInSplits(const std::string& trigger, const std::string& stream,
                          std::mt19937& rng) {
  TriggerMatcher m(trigger);
  std::size_t found = 0, pos = 0;
  while (pos < stream.size()) {
    std::size_t n = std::uniform_int_distribution<std::size_t>(1, 5)(rng);
    // The last piece is cut to what is left. With at least 1 byte per piece the loop always ends.
    n = std::min(n, stream.size() - pos);
    found += m.Feed({reinterpret_cast<const std::uint8_t*>(stream.data() + pos), n});
    pos += n;
  }
  return found;
}

TEST(TriggerMatcher, FindsTheSequenceHoweverTheReadsSplitIt) {
  struct Row {
    std::string trigger, stream;
    std::size_t expected;
  };
  const Row rows[] = {
      {kTrigger, "login: " + kTrigger + "\r\n", 1},
      {kTrigger,
       "\xFE\xFE\xFF"
       "UP",
       1},  // restart inside a partial match
      {kTrigger,
       "\xFE\xFF"
       "U\xFE\xFF"
       "UP",
       1},  // a broken match followed by a whole one
      {kTrigger,
       "\xFE\xFF"
       "UPUP\xFE\xFF"
       "UP",
       2},
      {kTrigger,
       "\xFE\xFF"
       "Up",
       0},
      {kTrigger, "", 0},
      {"aab", "aaab", 1},  // overlapping prefix: the fallback keeps "aa"
      {"abab", "ababab", 1},
      {"abab", "abababab", 2},
      {"", "anything", 0},
  };
  std::mt19937 rng(42);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stream);
    TriggerMatcher whole(row.trigger);
    EXPECT_EQ(
        whole.Feed({reinterpret_cast<const std::uint8_t*>(row.stream.data()), row.stream.size()}),
        row.expected);
    for (int round = 0; round < 50; ++round)
      ASSERT_EQ(CountInSplits(row.trigger, row.stream, rng), row.expected);
  }
}

TEST(TriggerMatcher, RandomNoiseWithPlantedTriggers) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 100; ++round) {
    std::string stream;
    std::size_t planted = 0;
    for (int i = 0; i < 200; ++i) {
      // 8 of 256 values plant a trigger, so 200 steps give about six per stream.
      if (byte(rng) < 8) {
        stream += kTrigger;
        ++planted;
      } else {
        char c = static_cast<char>(byte(rng));
        // 0xFE occurs in the trigger only as its first byte, so without it in the noise the
        // planted count is exact.
        stream += c == '\xFE' ? 'x' : c;  // noise never starts a trigger of its own
      }
    }
    ASSERT_EQ(CountInSplits(kTrigger, stream, rng), planted);
  }
}

}  // namespace
}  // namespace mirravane
