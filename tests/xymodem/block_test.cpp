// block_test.cpp - the bytes of blocks: the CRC against its published check value, framing
// and parsing, and block 0's fields read from what senders write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xy_block.h"

namespace {

TEST(XyBlock, CrcAndSumCheckValues) {
  const BYTE check[] = "123456789";
  EXPECT_EQ(XyCrc16(check, 9), 0x31C3);  // CRC-16/XMODEM's check value
  // The length 9 leaves out the literal's terminating NUL. The digits add up to 477, or 0x1DD, and
  // the cast keeps the low byte, 0xDD.
  EXPECT_EQ(XySum(check, 9), static_cast<BYTE>(0x1DD));
}

TEST(XyBlock, ParseWhatIsFramed) {
  BYTE data[1024], frame[XY_FRAME_MAX];
  // Since 7 is odd, each run of 256 bytes holds all 256 values, control bytes included.
  for (int i = 0; i < 1024; i++) data[i] = static_cast<BYTE>(i * 7);
  struct Row {
    ULONG size;
    BOOL crc;
    int damage_at;  // -1: none
    ULONG cut;      // bytes left off the end
    ULONG expected;
  };
  // Offsets count from the header byte: 2 is the block number's complement and data starts at 3.
  // So 50 falls in the data, and 131 (3 + 128) is the sum itself.
  const Row rows[] = {
      {128, TRUE, -1, 0, XY_BLOCK_OK},        {1024, TRUE, -1, 0, XY_BLOCK_OK},
      {128, FALSE, -1, 0, XY_BLOCK_OK},       {1024, FALSE, -1, 0, XY_BLOCK_OK},
      {128, TRUE, 50, 0, XY_BLOCK_BAD_CHECK}, {128, FALSE, 131, 0, XY_BLOCK_BAD_CHECK},
      {128, TRUE, 2, 0, XY_BLOCK_BAD_NUMBER}, {128, TRUE, -1, 1, XY_BLOCK_SHORT},
      {1024, TRUE, 0, 0, XY_BLOCK_NO_HEADER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.size << (row.crc ? " crc" : " sum") << " damage "
                                    << row.damage_at << " cut " << row.cut);
    ULONG n = XyFrameBlock(frame, 200, data, row.size, row.crc);
    EXPECT_EQ(n, 3 + row.size + (row.crc ? 2 : 1));
    // XOR with a nonzero value changes the byte whatever it held.
    if (row.damage_at >= 0) frame[row.damage_at] ^= 0x5A;
    BYTE number = 0;
    ULONG size = 0;
    EXPECT_EQ(XyParseBlock(frame, n - row.cut, row.crc, &number, &size), row.expected);
    if (row.expected == XY_BLOCK_OK) {
      EXPECT_EQ(number, 200);
      EXPECT_EQ(size, row.size);
    }
  }
}

TEST(XyBlock, HeaderFields) {
  struct Row {
    std::string bytes;
    bool ok, end;
    const char* name;
    // Decimal in the block, while mtime and mode are octal. A size of -1 means unknown; in the
    // too-big row the 1 after it is not taken as mtime either.
    LONG size;
    ULONG mtime, mode;
  };
  // Explicit lengths keep the embedded NULs. The literals are split after \0 because \01025 would
  // read as the escape \010 followed by 25.
  const Row rows[] = {
      {std::string("a b.txt\0"
                   "1025 14000000000 100644",
                   32),
       true, false, "a b.txt", 1025, 014000000000u, 0100644},
      {std::string("f\0"
                   "12",
                   4),
       true, false, "f", 12, 0, 0},
      {std::string("f\0", 2), true, false, "f", -1, 0, 0},
      {std::string("f\0"
                   "99999999999 1",
                   15),
       true, false, "f", -1, 0, 0},  // too big: unknown
      {std::string("f\0"
                   "x12",
                   5),
       true, false, "f", -1, 0, 0},
      {std::string("\0\0\0", 3), true, true, "", -1, 0, 0},
      {std::string("no terminator"), false, false, "", -1, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string block = row.bytes;
    // The failing row stays unpadded, since a zero fill would give its name the terminator it must
    // lack.
    if (row.ok) block.resize(128, '\0');
    XY_FILE_INFO fi;
    BOOL end = FALSE;
    EXPECT_EQ(XyParseHeader(reinterpret_cast<const BYTE*>(block.data()),
                            static_cast<ULONG>(block.size()), &fi, &end) != FALSE,
              row.ok);
    if (!row.ok) continue;
    EXPECT_EQ(end != FALSE, row.end);
    EXPECT_STREQ(fi.szName, row.name);
    EXPECT_EQ(fi.size, row.size);
    EXPECT_EQ(fi.mtime, row.mtime);
    EXPECT_EQ(fi.mode, row.mode);
  }
}

TEST(XyBlock, LongNamesAreCutBetweenCharacters) {
  std::string name;
  while (name.size() < 400) name += "é";  // two bytes each
  std::string block = name + std::string(1, '\0') + "7";
  block.resize(1024, '\0');
  XY_FILE_INFO fi;
  BOOL end;
  ASSERT_TRUE(XyParseHeader(reinterpret_cast<const BYTE*>(block.data()), 1024, &fi, &end));
  // The next case shows room for 259 bytes; that would split the 130th two-byte character, so 129
  // whole ones remain.
  EXPECT_EQ(std::strlen(fi.szName), 258u);
  // The size is read after the full name's NUL, not from where the name was cut.
  EXPECT_EQ(fi.size, 7);
  BYTE out[1024];
  EXPECT_EQ(XyFormatHeader(&fi, out), 1024u) << "a long name takes a 1K block 0";
  std::string cont(300, '\x80');  // no character starts anywhere: cut at a byte
  block = cont + std::string(1, '\0');
  block.resize(1024, '\0');
  ASSERT_TRUE(XyParseHeader(reinterpret_cast<const BYTE*>(block.data()), 1024, &fi, &end));
  EXPECT_FALSE(end);
  EXPECT_EQ(std::strlen(fi.szName), 259u);
}

}  // namespace
