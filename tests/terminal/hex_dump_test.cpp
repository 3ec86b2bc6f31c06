// hex_dump_test.cpp - rows of the hex dump at each width, and a ring that keeps the newest bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/hex_dump.h"

namespace mirravane {
namespace {

// Feeds bytes into a HexDump and compares whole rows of text, first for layout at each width and
// then for what remains once the ring has overflowed. Rows are numbered from the start of the
// stream, not from the oldest byte kept, so offsets stay true after bytes are dropped.
void Append(HexDump& dump, const std::string& bytes) {
  dump.Append(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(HexDump, RowsShowOffsetBytesAndCharactersAtEachWidth) {
  HexDump dump(1024);
  // The explicit length keeps the zero byte inside the string; 17 bytes fill one row of 16 and
  // leave one over.
  Append(dump, std::string("Hello\r\n\0\x7f\x80 ~xyzAB", 17));
  EXPECT_EQ(HexDump::BytesPerRow(80), 16);
  EXPECT_EQ(HexDump::BytesPerRow(60), 8);
  EXPECT_EQ(HexDump::BytesPerRow(40), 4);
  EXPECT_EQ(dump.Row(0, 16),
            "00000000  48 65 6c 6c 6f 0d 0a 00  7f 80 20 7e 78 79 7a 41 |Hello..... ~xyzA|");
  // The 15 absent bytes take three columns each, plus one for the gap between the halves and one
  // before the bar, so the character column stays aligned.
  EXPECT_EQ(dump.Row(1, 16),
            "00000010  42" + std::string(3 * 15 + 2, ' ') + "|B" + std::string(15, ' ') + "|");
  EXPECT_EQ(dump.Row(0, 8), "00000000  48 65 6c 6c 6f 0d 0a 00 |Hello...|");
  for (int per_row : {16, 8, 4}) {
    SCOPED_TRACE(per_row);
    EXPECT_EQ(static_cast<int>(dump.Row(0, per_row).size()), HexDump::RowWidth(per_row));
    EXPECT_LE(HexDump::RowWidth(per_row), per_row == 16 ? 80 : per_row == 8 ? 60 : 40);
  }
  EXPECT_EQ(dump.end_row(16), 2);
  EXPECT_EQ(dump.end_row(8), 3);
}

TEST(HexDump, KeepsTheNewestBytesAndTheirOffsets) {
  HexDump dump(32);
  for (int i = 0; i < 10; ++i) Append(dump, std::string(10, static_cast<char>('a' + i)));
  EXPECT_EQ(dump.total(), 100u);
  // 100 bytes went in and 32 are kept, so the oldest is at 68, in row 68 / 16 = 4. The end row is
  // exclusive: 100 bytes reach into row 6, giving 7.
  EXPECT_EQ(dump.first(), 68u);
  EXPECT_EQ(dump.first_row(16), 4);
  EXPECT_EQ(dump.end_row(16), 7);
  // Row 4 (offsets 64..79): the four bytes before 68 are gone.
  EXPECT_EQ(dump.Row(4, 16).substr(0, 10 + 12), "00000040  " + std::string(12, ' '));
  EXPECT_EQ(dump.Row(6, 16).substr(0, 15), "00000060  6a 6a");
  Append(dump, std::string(100, 'z'));  // more than the ring holds at once
  EXPECT_EQ(dump.first(), 168u);
  // Row 10 starts at offset 160, so its first eight bytes are gone: 8 * 3 columns and the middle
  // gap make 25 spaces before offset 168.
  EXPECT_EQ(dump.Row(10, 16).substr(0, 37), "000000a0  " + std::string(25, ' ') + "7a");
}

}  // namespace
}  // namespace mirravane
