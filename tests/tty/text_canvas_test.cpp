// text_canvas_test.cpp - UTF-8 decoding and widths, and clipped writes into the cell grid.
//
// Widths are those of C.UTF-8; every case names itself, and each checks that nothing is
// written past its limit and that no half of a wide character is left behind.
#include <cstdint>
#include <string>

#include "tty_canvas.h"
#include "tty_fixture.h"
#include "tty_text.h"

namespace tty_test {
namespace {

using os2::tty::Attr;
using os2::tty::Canvas;
using os2::tty::CellRect;

// Checks the text helpers through tables of input and expected output, then draws into small
// canvases and reads the cells back. Both fixtures inherit the SetUp that switches LC_CTYPE to
// C.UTF-8, which the width expectations rely on. Each test builds its own collector or canvas, so
// no state passes between tests. Within a test the order matters, because pending bytes, the clip
// rectangle and earlier cells carry over from call to call.
class TtyTextTest : public TtyTest {};

// Decoding gives one U+FFFD per bad byte, not per bad sequence, and resumes at the next byte: F4
// 90 80 80 lies above U+10FFFF and yields four.
TEST_F(TtyTextTest, DecodesValidAndReplacesEachBadByte) {
  struct Case {
    const char* name;
    std::string in;
    std::u32string out;
  } cases[] = {
      {"ascii", "Sent:", U"Sent:"},
      {"two three four", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", U"ü€😀"},
      {"stray continuation",
       "a\x80"
       "b",
       U"a\uFFFDb"},
      {"truncated at end", "a\xE2\x82", U"a\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"above range", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lead cut by ascii",
       "\xC3"
       "A",
       U"\uFFFDA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(os2::tty::DecodeUtf8(c.in), c.out);
  }
}

TEST_F(TtyTextTest, EncodeRoundTripsAndRefusesInvalid) {
  // These cover encodings of one, two, three and four bytes, and the last valid code point.
  for (char32_t ch : {U'A', U'ü', U'€', U'😀', char32_t{0x10FFFF}}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    EXPECT_EQ(os2::tty::DecodeUtf8(os2::tty::EncodeUtf8(ch)), std::u32string(1, ch));
  }
  // EF BF BD is U+FFFD in UTF-8. The inputs are the first surrogate and the first value past the
  // Unicode range.
  EXPECT_EQ(os2::tty::EncodeUtf8(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(os2::tty::EncodeUtf8(0x110000), "\xEF\xBF\xBD");
}

// Width -1 marks control characters, and 0 a combining mark that shares its base's cell.
TEST_F(TtyTextTest, WidthsFollowTheLocale) {
  struct Case {
    char32_t ch;
    int width;
  } cases[] = {{U'a', 1},   {U'ü', 1},  {U'日', 2}, {U'\u0301', 0},
               {U'\t', -1}, {0x7F, -1}, {0x85, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.ch));
    EXPECT_EQ(os2::tty::CharWidth(c.ch), c.width);
  }
  // Five letters, a space and two wide characters: 5 + 1 + 4 = 10.
  EXPECT_EQ(os2::tty::TextWidth("Grüße 日本"), 10);
  EXPECT_EQ(os2::tty::TextWidth("a\tb"), 3);  // the tab shows as one '?'
}

TEST_F(TtyTextTest, CollectorReassemblesTypedBytes) {
  os2::tty::Utf8Collector c;
  // One byte can release two characters, a replacement for the cut sequence and the byte itself,
  // so the buffer needs two places.
  char32_t out[2];
  std::u32string got;
  auto feed = [&](std::string bytes) {
    for (char b : bytes) {
      int n = c.Feed(static_cast<unsigned char>(b), out);
      got.append(out, static_cast<std::size_t>(n));
    }
  };
  feed("a\xC3\xBC\xE6\x97\xA5");
  EXPECT_EQ(got, U"aü日");
  got.clear();
  feed(
      "\xE6\x97"
      "b");  // cut short by an ASCII byte: both come out
  // The collector replaces the whole cut sequence with one U+FFFD, whereas DecodeUtf8 gives one
  // for each of its bytes.
  EXPECT_EQ(got, U"\uFFFDb");
  got.clear();
  feed("\xFF\x80");
  EXPECT_EQ(got, U"\uFFFD\uFFFD");
}

class TtyCanvasTest : public TtyTest {};

TEST_F(TtyCanvasTest, PutClipsByDisplayWidth) {
  struct Case {
    const char* name;
    std::string text;
    int max_cols;
    std::string shown;
    int used;
  } cases[] = {
      {"fits exactly", "Sent:", 5, "Sent:", 5},
      {"shorter than the limit", "Sent:", 8, "Sent:   ", 5},
      {"cut ascii", "Filename:", 4, "File", 4},
      {"wide fits", "日本語", 6, "日本語", 6},
      {"wide cut in half", "日本語", 5, "日本 ", 5},
      {"mixed", "aü日b", 4, "aü日", 4},
      {"combining stays with its base", "e\u0301x", 1, "e\u0301", 1},
      {"control shows as ?", "a\x01z", 3, "a?z", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(1, 12);
    // Put returns the columns used, not characters written. With a limit of 5, "日本語" fills four
    // columns and blanks the fifth, where 語 would be split, and still counts 5.
    EXPECT_EQ(canvas.Put(0, 1, c.text, {}, c.max_cols), c.used);
    EXPECT_EQ(canvas.Text(0, 1, c.max_cols), c.shown);
    // Writing starts at column 1 so that column 0 and the column just past the limit can show a
    // stray write.
    EXPECT_EQ(canvas.at(0, 0).ch, U' ');
    EXPECT_EQ(canvas.at(0, 1 + c.max_cols).ch, U' ') << "wrote past the limit";
  }
}

TEST_F(TtyCanvasTest, ClipRectangleLimitsEveryWrite) {
  Canvas canvas(3, 10);
  // The order is row, column, height, width, so only columns 2 to 6 of row 1 may change.
  canvas.SetClip({1, 2, 1, 5});
  canvas.Put(0, 0, "xxxxxxxxxx", {});
  canvas.Put(1, 0, "0123456789", {});
  canvas.Fill({0, 0, 3, 10}, {}, U'#');
  canvas.ResetClip();
  EXPECT_EQ(canvas.RowText(0), "");
  EXPECT_EQ(canvas.RowText(1), "  #####");
  EXPECT_EQ(canvas.RowText(2), "");

  canvas.Clear();
  // Columns 3 to 6 are open. 本 fits at 4 and 5, while 語 would need 6 and 7 and so leaves a blank
  // at 6.
  canvas.SetClip({0, 3, 1, 4});
  canvas.Put(0, 2, "日本語", {});  // 日 straddles the left edge: its visible half stays blank
  canvas.ResetClip();
  EXPECT_EQ(canvas.Text(0, 3, 4), " 本 ");
  // A wide character holds two cells, width 2 on the left and 0 on the right; a blank has width 1.
  EXPECT_EQ(canvas.at(0, 4).width, 2);
  EXPECT_EQ(canvas.at(0, 5).width, 0);
  EXPECT_EQ(canvas.at(0, 6).width, 1);
}

TEST_F(TtyCanvasTest, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  Canvas canvas(1, 6);
  canvas.Put(0, 0, "日本語", {});
  canvas.Put(0, 1, "a", {});  // right half of 日
  canvas.Put(0, 4, "b", {});  // left half of 語
  EXPECT_EQ(canvas.RowText(0), " a本b");
  // The halves must stay paired: a 2 is followed by a 0, and a 0 is preceded by a 2.
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    const auto& cell = canvas.at(0, c);
    if (cell.width == 2) {
      EXPECT_EQ(canvas.at(0, c + 1).width, 0);
    }
    if (cell.width == 0) {
      EXPECT_EQ(canvas.at(0, c - 1).width, 2);
    }
  }
}

TEST_F(TtyCanvasTest, PaintKeepsCharactersAndCursorStaysOnCanvas) {
  Canvas canvas(2, 8);
  canvas.Put(0, 0, "Cancel", {});
  Attr reversed{-1, -1, Attr::kReverse};
  // Columns 1 to 3 are painted, so 0 and 4 on either side must keep the default attribute.
  canvas.Paint({0, 1, 1, 3}, reversed);
  EXPECT_EQ(canvas.RowText(0), "Cancel");
  EXPECT_EQ(canvas.at(0, 0).attr, Attr{});
  EXPECT_EQ(canvas.at(0, 1).attr, reversed);
  EXPECT_EQ(canvas.at(0, 4).attr, Attr{});

  canvas.SetCursor(1, 7);
  ASSERT_TRUE(canvas.cursor().has_value());
  EXPECT_EQ(*canvas.cursor(), (Canvas::Point{1, 7}));
  // Row 2 is just below a two-row canvas; the call drops the earlier cursor instead of keeping or
  // clamping it.
  canvas.SetCursor(2, 0);
  EXPECT_FALSE(canvas.cursor().has_value());
  // The squares share rows and columns 3 and 4, hence a 2 x 2 result.
  EXPECT_EQ(CellRect({0, 0, 5, 5}).Intersect({3, 3, 5, 5}), (CellRect{3, 3, 2, 2}));
  EXPECT_TRUE(CellRect({0, 0, 5, 5}).Intersect({6, 6, 1, 1}).empty());
}

}  // namespace
}  // namespace tty_test
