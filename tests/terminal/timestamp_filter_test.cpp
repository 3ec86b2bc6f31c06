// timestamp_filter_test.cpp - stamps at the start of lines, never inside a sequence, whatever
// the reads the bytes come in; and the other pure parts of the serial keys: the speed steps,
// hex bytes typed, the line counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/hex_bytes.h"
#include "terminal/line_stats.h"
#include "terminal/speed_steps.h"
#include "terminal/timestamp_filter.h"

namespace mirravane {
namespace {

// 12:34:56.789, and a steady count the start of "start" is 1 s before.
constexpr StampTime kNow{(12 * 3600 + 34 * 60 + 56) * 1000LL + 789, 5000};
// The wall part of kNow is 45296789 ms, which is 12 h, 34 min, 56 s and 789 ms. The space after
// the bracket belongs to the stamp.
const std::string kWall = "[12:34:56.789] ";

// "@" in a row's expected output stands for the stamp.
std::string Expand(const std::string& expected, const std::string& stamp) {
  // Only the expected text is expanded, so a row's input must not contain an "@" of its own: it
  // would come through as it is and never match the stamp put in its place.
  std::string out;
  for (char c : expected) out += c == '@' ? stamp : std::string(1, c);
  return out;
}

// One filter takes all the parts, so a line or a sequence begun in one part goes on in the next.
// The time is the same for each part, which makes the result comparable however the input was cut.
std::string FeedParts(const std::vector<std::string>& parts) {
  TimestampFilter f(TimestampMode::kWall);
  std::string out;
  for (const std::string& p : parts) f.Feed(p, kNow, &out);
  return out;
}

// in is fed as raw bytes; want is the same text with "@" wherever a stamp belongs.
struct Row {
  const char* name;
  std::string in, want;
};

const std::vector<Row>& Rows() {
  // A stamp waits for the first thing that shows, so colours and other sequences at the start of a
  // line pass ahead of it. Some literals are split because a hex escape would otherwise swallow a
  // following digit or a letter from a to f, as in \x0c before b.
  static const std::vector<Row> rows = {
      {"CR LF lines", "abc\r\ndef\r\n", "@abc\r\n@def\r\n"},
      {"LF lines", "abc\ndef\n", "@abc\n@def\n"},
      {"a line without its end", "abc", "@abc"},
      {"empty lines get none", "\r\n\r\nx", "\r\n\r\n@x"},
      {"CR alone rewrites the line", "progress 1\rprogress 2\r\n", "@progress 1\r@progress 2\r\n"},
      {"the colour first, then the stamp", "\x1b[32mgreen\x1b[0m\n", "\x1b[32m@green\x1b[0m\n"},
      {"CSI with parameters", "\x1b[1;31;42mx\x1b[K\n", "\x1b[1;31;42m@x\x1b[K\n"},
      {"private CSI", "\x1b[?25lx", "\x1b[?25l@x"},
      {"OSC ended by BEL", "\x1b]0;title\x07text\n", "\x1b]0;title\x07@text\n"},
      {"OSC ended by ST, LF inside", "\x1b]0;ti\ntle\x1b\\x", "\x1b]0;ti\ntle\x1b\\@x"},
      {"an LF in a string ends no line", "x\x1b]0;a\nb\x07y", "@x\x1b]0;a\nb\x07y"},
      {"DCS cut by a new sequence", "\x1bPq\x1b[31mx", "\x1bPq\x1b[31m@x"},
      {"ESC with an intermediate", "\x1b(Bx\n", "\x1b(B@x\n"},
      {"two-byte escapes",
       "\x1b"
       "7\x1b"
       "8x",
       "\x1b"
       "7\x1b"
       "8@x"},
      {"CR inside CSI acts", "ab\x1b[\r2Kc", "@ab\x1b[\r2K@c"},
      {"CAN abandons a sequence", "\x1b[12\x18x", "\x1b[12\x18@x"},
      {"controls that show nothing", "\x07\x08x", "\x07\x08@x"},
      {"a tab shows", "\tx", "@\tx"},
      {"UTF-8 whole", "\xc3\xa4\xe2\x82\xac\n\xc3\xa4", "@\xc3\xa4\xe2\x82\xac\n@\xc3\xa4"},
      {"form feed and VT end lines",
       "a\x0c"
       "b\x0b"
       "c",
       "@a\x0c@b\x0b@c"},
      {"ESC ESC", "\x1b\x1b[0mx", "\x1b\x1b[0m@x"},
  };
  return rows;
}

TEST(TimestampFilter, StampsLineStartsWholeAndSplitAtEveryByte) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const std::string want = Expand(row.want, kWall);
    EXPECT_EQ(FeedParts({row.in}), want);
    // Cuts between each pair of neighbouring bytes, so the filter also has to resume inside
    // sequences, between CR and LF and inside UTF-8 characters. Both pieces always hold at least
    // one byte.
    for (std::size_t cut = 1; cut < row.in.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      EXPECT_EQ(FeedParts({row.in.substr(0, cut), row.in.substr(cut)}), want);
    }
    std::vector<std::string> bytes;
    for (char c : row.in) bytes.emplace_back(1, c);
    EXPECT_EQ(FeedParts(bytes), want) << "byte by byte";
    // Off passes everything as it came.
    TimestampFilter off;
    std::string out;
    off.Feed(row.in, kNow, &out);
    EXPECT_EQ(out, row.in);
  }
}

TEST(TimestampFilter, EachModeWritesItsTime) {
  TimestampFilter f(TimestampMode::kStart);
  // Start mode counts from the steady value 1000, so the line below is 3723456 ms in: 1 h, 2 min,
  // 3 s and 456 ms.
  f.set_start({0, 1000});
  std::string out;
  f.Feed("a\n", {0, 1000 + 3723456}, &out);
  EXPECT_EQ(out, "[+01:02:03.456] a\n");
  // The same filter goes on, at the start of a line because the last feed ended in LF. The first
  // delta is 10000 - 1000 = 9000 ms, measured from the start and not from the stamp written in
  // start mode; the next is 10250 - 10000 = 250 ms.
  f.set_mode(TimestampMode::kDelta);
  out.clear();
  f.Feed("b\n", {0, 10000}, &out);
  f.Feed("c\n", {0, 10250}, &out);
  f.Feed("d\n", {0, 10250 + 100LL * 3600000}, &out);
  EXPECT_EQ(out, "[+00:00:09.000] b\n[+00:00:00.250] c\n[+100:00:00.000] d\n")
      << "the first delta counts from the start; hours grow past 99";
  // Wall mode reads the first value of the time, so the steady count falling back to 0 does not
  // matter here.
  f.set_mode(TimestampMode::kWall);
  out.clear();
  f.Feed("e", {0, 0}, &out);
  EXPECT_EQ(out, "[00:00:00.000] e");
}

// Turned on in the middle of a line (or of a sequence, followed while off), the stamps start
// with the next line and never land inside the sequence.
TEST(TimestampFilter, TurnedOnMidLineStampsFromTheNextLine) {
  TimestampFilter f;
  // Track follows the bytes without writing any. It leaves the filter inside a line and inside a
  // CSI sequence, so 31m completes the sequence, X still belongs to the old line, and Y is the
  // first character to get a stamp.
  f.Track("abc\x1b[");
  f.set_mode(TimestampMode::kWall);
  std::string out;
  f.Feed("31mX\nY", kNow, &out);
  EXPECT_EQ(out, "31mX\n" + kWall + "Y");
  TimestampFilter g;
  g.Track("done\r\n");
  g.set_mode(TimestampMode::kWall);
  out.clear();
  g.Feed("next", kNow, &out);
  EXPECT_EQ(out, kWall + "next") << "a line that has not begun yet gets its stamp";
}

TEST(TimestampFilter, ModesByNameAndInTurn) {
  for (std::string_view name : {"off", "wall", "start", "delta"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ParseTimestampMode(name));
    EXPECT_EQ(TimestampModeName(*ParseTimestampMode(name)), name);
  }
  // Names must match exactly here, in lower case.
  EXPECT_FALSE(ParseTimestampMode("Wall"));
  EXPECT_FALSE(ParseTimestampMode(""));
  // Four steps from off pass through each mode once and come back to off.
  TimestampMode m = TimestampMode::kOff;
  std::string seen;
  for (int i = 0; i < 4; ++i)
    seen += std::string(TimestampModeName(m = NextTimestampMode(m))) + " ";
  EXPECT_EQ(seen, "wall start delta off ");
}

TEST(SpeedSteps, UpAndDownTheStandardList) {
  struct Step {
    std::uint32_t now;
    bool up;
    std::optional<std::uint32_t> want;
  };
  // A speed that is not in the list moves to its nearest neighbour in the direction asked: 500000
  // goes up to 921600 or down to 460800. Past either end there is no value.
  const Step steps[] = {
      {115200, true, 230400},        {115200, false, 57600},  {9600, false, 4800},
      {500000, true, 921600},        {500000, false, 460800}, {921600, true, std::nullopt},
      {300, false, std::nullopt},    {50, true, 300},         {4000000, false, 921600},
      {4000000, true, std::nullopt},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.now) + (s.up ? " up" : " down"));
    EXPECT_EQ(NextSpeed(s.now, s.up), s.want);
  }
  // Climbs from the lowest speed until there is no next one. A list of n speeds takes n - 1 steps,
  // hence the + 1; a skipped speed would make the count too small.
  std::uint32_t at = 300;
  int steps_up = 0;
  while (std::optional<std::uint32_t> next = NextSpeed(at, true)) at = *next, ++steps_up;
  EXPECT_EQ(steps_up + 1, static_cast<int>(StandardSpeeds().size()));
}

TEST(HexBytes, WordsPairsAndMistakes) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
    std::string error;  // part of the message
  };
  // Spaces, tabs and commas separate words, and 0x or 0X may lead one. A single digit is a byte by
  // itself, but a longer word must split into pairs. The rows with a zero byte give a length,
  // since a plain literal would end there. One bad word refuses the whole text.
  const Case cases[] = {
      {"41 42 0d 0a", "AB\r\n", ""},
      {"0x1b,0x5b 0X41", "\x1b[A", ""},
      {"41420D0A", "AB\r\n", ""},
      {"  a\t0 ", std::string("\n\0", 2), ""},
      {"00", std::string(1, '\0'), ""},
      {"", std::nullopt, "type the bytes as hex"},
      {" , ", std::nullopt, "type the bytes as hex"},
      {"41 4g", std::nullopt, "'4g' is not hex"},
      {"123", std::nullopt, "'123' has an odd number of digits"},
      {"0x", std::nullopt, "'0x' is not hex"},
      {"41 \x1b[2J", std::nullopt, "is not hex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(ParseHexBytes(c.text, &error), c.want);
    if (!c.want) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      // The last row puts a raw ESC in the bad word, and the message must not carry it to the
      // terminal.
      EXPECT_EQ(error.find('\x1b'), std::string::npos) << "the word shows escaped";
    }
  }
  EXPECT_EQ(HexBytesText("AB\r\n"), "41 42 0d 0a");
}

TEST(LineCount, CrLfIsOneLineAndCrAloneIsOne) {
  LineCount whole;
  // Three line ends in 8 bytes: CR LF, CR alone and LF alone. The d at the end has no line end and
  // is not counted as a line.
  whole.Add(std::string_view("a\r\nb\rc\nd"));
  EXPECT_EQ(whole.bytes, 8u);
  EXPECT_EQ(whole.lines, 3u);
  // The count has to remember a CR across calls to Add, or the LF that opens the next read would
  // count as a second line.
  LineCount split;
  split.Add(std::string_view("a\r"));
  split.Add(std::string_view("\nb"));
  EXPECT_EQ(split.lines, 1u) << "CR at the end of one read, LF at the start of the next";
  LineStats stats;
  stats.received = whole;
  std::string text = LineStatsText(stats);
  EXPECT_NE(text.find("Received: 8 bytes, 3 lines"), std::string::npos) << text;
  EXPECT_NE(text.find("none reported"), std::string::npos) << text;
}

}  // namespace
}  // namespace mirravane
