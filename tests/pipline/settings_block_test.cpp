// settings_block_test.cpp - the stored settings block read from any bytes, the escapes of the
// dialog's texts, and the summary the custom button shows.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "line_parm.h"
#include "text_escapes.h"

namespace {

// A block with every field away from its default.
LINE_PARM Chosen() {
  LINE_PARM p;
  // This also has to set cb and version, which nothing below touches: the row "this version's
  // block" stores these bytes unchanged and expects them to be accepted.
  LineParmDefaults(&p);
  p.char_pause = 7;
  p.char_pause_us = 250;
  p.line_pause = 250;
  p.line_end = LINE_END_CRLF;
  p.wait = WAIT_ECHO | WAIT_PROMPT;
  p.window = 12;
  p.time_limit = 3000;
  p.on_time_out = TIME_OUT_GO_ON;
  p.verify = FALSE;
  p.send_blanks = FALSE;
  p.show_echo = FALSE;
  std::strcpy(p.prompt, "=== ");
  // The text is stored as four characters, backslash, x, 0 and 5, not as the byte 0x05; decoding
  // them is a separate step, tested under Escapes.
  std::strcpy(p.before, "\\x05");
  std::strcpy(p.after, "\\x04");
  return p;
}

// Copies the whole block and then cuts it to cb bytes. The size field inside is copied as it
// stands, so Bytes(chosen, 100) holds 100 bytes that still claim the full size unless header()
// rewrites it.
std::vector<BYTE> Bytes(const LINE_PARM& p, ULONG cb) {
  std::vector<BYTE> b(sizeof p);
  std::memcpy(b.data(), &p, sizeof p);
  b.resize(cb);
  return b;
}

// Compares raw bytes, so what lies behind a text's terminator counts as well; an expected block
// must match there too, not just as a string.
bool Same(const LINE_PARM& a, const LINE_PARM& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SettingsBlock, WhatIsReadFromStoredBytes) {
  LINE_PARM defaults;
  LineParmDefaults(&defaults);
  const LINE_PARM chosen = Chosen();

  // An older, shorter block: the fields it has, the defaults for those it lacks.
  LINE_PARM older = defaults;
  std::memcpy(&older, &chosen, offsetof(LINE_PARM, prompt));
  // The block read is expected in this version's shape, so its size is the full one although the
  // stored bytes say kPrompt.
  older.cb = sizeof(LINE_PARM);
  // A size that cuts a field: the whole field keeps its default.
  LINE_PARM cut = defaults;
  // The row stores two bytes of window as well, yet window is expected at its default, not as half
  // of the stored 12.
  std::memcpy(&cut, &chosen, offsetof(LINE_PARM, window));
  // Version 1 ended before the fraction of the character pause: whole milliseconds.
  LINE_PARM first = chosen;
  // The row's bytes end where char_pause_us begins, so the 250 from Chosen() is not among them,
  // while the texts, which lie before it, are kept.
  first.char_pause_us = 0;

  // Before version 3 an empty prompt with prompt waiting was seen at once: it waited for
  // nothing, and is read so; from version 3 on it is the prompt learned from the device.
  LINE_PARM learned = chosen;
  // Clears the whole array, since Same() would also see the rest of the old "=== " behind a single
  // zero.
  std::memset(learned.prompt, 0, sizeof learned.prompt);
  LINE_PARM unlearned = learned;
  unlearned.wait = WAIT_ECHO;

  // expected is filled for refused rows too: a failed read must still hand back a complete block
  // of defaults.
  struct Row {
    const char* name;
    std::vector<BYTE> bytes;
    bool read;
    LINE_PARM expected;
  };
  // The bytes with their first field (the size) and second (the version) set.
  auto header = [](std::vector<BYTE> b, ULONG cb, ULONG version) {
    // b has to hold at least four bytes here. The seven-byte row takes the size but has no room
    // for the version, which is why that write is guarded.
    std::memcpy(b.data(), &cb, 4);
    if (b.size() >= 8) std::memcpy(b.data() + 4, &version, 4);
    return b;
  };
  const ULONG kPrompt = offsetof(LINE_PARM, prompt);
  const ULONG kCut = offsetof(LINE_PARM, window) + 2;
  const ULONG kAll = sizeof(LINE_PARM);
  const ULONG kFirst = offsetof(LINE_PARM, char_pause_us);
  const Row rows[] = {
      {"this version's block", Bytes(chosen, kAll), true, chosen},
      {"version 1's whole block", header(Bytes(chosen, kFirst), kFirst, 1), true, first},
      {"version 2, an empty prompt waited for", header(Bytes(learned, kAll), kAll, 2), true,
       unlearned},
      {"version 3, the prompt learned", header(Bytes(learned, kAll), kAll, 3), true, learned},
      {"older: up to the texts", header(Bytes(chosen, kPrompt), kPrompt, 1), true, older},
      {"a field cut in half", header(Bytes(chosen, kCut), kCut, 1), true, cut},
      {"the header alone", header(Bytes(chosen, 8), 8, 1), true, defaults},
      {"shorter than its header", header(Bytes(chosen, 7), 7, 1), false, defaults},
      {"fewer bytes than it says", Bytes(chosen, 100), false, defaults},
      {"a size larger than this version's", header(Bytes(chosen, kAll), kAll + 4, 1), false,
       defaults},
      {"an unknown later version", header(Bytes(chosen, kAll), kAll, LINE_PARM_VERSION + 1), false,
       defaults},
      {"version 0, which none wrote", header(Bytes(chosen, kAll), kAll, 0), false, defaults},
      {"nothing stored", {}, false, defaults},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LINE_PARM got;
    // Filled with a pattern first, so a byte the reader leaves unwritten shows up in the
    // comparison instead of matching by chance.
    std::memset(&got, 0xA5, sizeof got);
    EXPECT_EQ(LineParmFromBytes(row.bytes.empty() ? nullptr : row.bytes.data(),
                                static_cast<ULONG>(row.bytes.size()), &got),
              row.read ? TRUE : FALSE);
    EXPECT_TRUE(Same(got, row.expected));
  }

  // More bytes than this version's block, whatever its size field says.
  std::vector<BYTE> longer = Bytes(chosen, kAll);
  longer.resize(kAll + 1);
  LINE_PARM got;
  EXPECT_FALSE(LineParmFromBytes(longer.data(), static_cast<ULONG>(longer.size()), &got));
  EXPECT_TRUE(Same(got, defaults));
}

TEST(SettingsBlock, EveryFieldIsKeptInRange) {
  LINE_PARM p;
  std::memset(&p, 0xFF, sizeof p);  // the worst a damaged file can hold
  // With 0xFF left in these two, the block would be refused for its size or version, and the
  // ranges below would not be tested.
  p.cb = sizeof p;
  p.version = LINE_PARM_VERSION;
  // Source and destination are the same block, so the reader must also work in place.
  ASSERT_TRUE(LineParmFromBytes(&p, sizeof p, &p));
  EXPECT_EQ(p.char_pause, static_cast<ULONG>(MAX_PAUSE));
  EXPECT_EQ(p.char_pause_us, 999u);
  EXPECT_EQ(p.line_pause, static_cast<ULONG>(MAX_PAUSE));
  EXPECT_EQ(p.line_end, static_cast<ULONG>(LINE_END_CR)) << "a choice naming nothing: default";
  EXPECT_EQ(p.wait, static_cast<ULONG>(WAIT_ECHO | WAIT_PROMPT));
  EXPECT_EQ(p.window, static_cast<ULONG>(MAX_WINDOW));
  EXPECT_EQ(p.time_limit, static_cast<ULONG>(MAX_TIME_LIMIT));
  EXPECT_EQ(p.on_time_out, static_cast<ULONG>(TIME_OUT_STOP));
  EXPECT_EQ(p.verify, 1u);
  EXPECT_EQ(p.send_blanks, 1u);
  EXPECT_EQ(p.show_echo, 1u);
  // No zero is stored anywhere in the texts, so the reader must put one in the last place; without
  // it strlen would run on past the array.
  EXPECT_EQ(std::strlen(p.prompt), static_cast<std::size_t>(PROMPT_LEN - 1));
  EXPECT_EQ(std::strlen(p.before), static_cast<std::size_t>(SEND_TEXT_LEN - 1));
  EXPECT_EQ(std::strlen(p.after), static_cast<std::size_t>(SEND_TEXT_LEN - 1));

  std::memset(&p, 0, sizeof p);
  p.cb = sizeof p;
  p.version = LINE_PARM_VERSION;
  ASSERT_TRUE(LineParmFromBytes(&p, sizeof p, &p));
  EXPECT_EQ(p.window, 1u) << "at least one character may be unanswered";
  EXPECT_EQ(p.time_limit, static_cast<ULONG>(MIN_TIME_LIMIT)) << "every wait ends, not at once";
}

// Numbers an older or damaged profile may hold outside what the dialog takes: each is read as
// the nearest value inside its range, the other fields as stored.
TEST(SettingsBlock, NumbersOutOfRangeAreReadAsTheNearestSoundValue) {
  struct Row {
    const char* name;
    ULONG LINE_PARM::*member;
    ULONG stored;
    ULONG read;
  };
  const Row rows[] = {
      {"window", &LINE_PARM::window, 0, 1},
      {"window", &LINE_PARM::window, 1, 1},
      {"window", &LINE_PARM::window, MAX_WINDOW + 1, MAX_WINDOW},
      {"time_limit", &LINE_PARM::time_limit, 0, MIN_TIME_LIMIT},
      {"time_limit", &LINE_PARM::time_limit, 1, MIN_TIME_LIMIT},
      {"time_limit", &LINE_PARM::time_limit, MIN_TIME_LIMIT - 1, MIN_TIME_LIMIT},
      {"time_limit", &LINE_PARM::time_limit, MIN_TIME_LIMIT, MIN_TIME_LIMIT},
      {"time_limit", &LINE_PARM::time_limit, MIN_TIME_LIMIT + 1, MIN_TIME_LIMIT + 1},
      {"time_limit", &LINE_PARM::time_limit, MAX_TIME_LIMIT + 1, MAX_TIME_LIMIT},
      {"line_pause", &LINE_PARM::line_pause, MAX_PAUSE + 1, MAX_PAUSE},
      {"char_pause", &LINE_PARM::char_pause, 0xFFFFFFFFu, MAX_PAUSE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.name << " stored as " << row.stored);
    // Starts from Chosen() rather than the defaults, so a reader that answered one bad number by
    // resetting the block would fail the comparison.
    LINE_PARM stored = Chosen();
    stored.*row.member = row.stored;
    LINE_PARM expected = Chosen();
    expected.*row.member = row.read;
    LINE_PARM got;
    ASSERT_TRUE(LineParmFromBytes(&stored, sizeof stored, &got));
    EXPECT_TRUE(Same(got, expected)) << "read " << got.*row.member;
  }
}

// The character pause as its field shows it and as a person types it.
TEST(SettingsBlock, PausesInMillisecondsWithDecimals) {
  struct Shown {
    ULONG ms, us;
    const char* text;
  };
  // The fraction is written as three digits and then loses its trailing zeros: 5 gives ".005", 250
  // gives ".25", and 0 gives no point at all. A pause over the top is shown as 9999.999.
  const Shown shown[] = {
      {0, 0, "0"},     {20, 0, "20"},     {0, 250, "0.25"},        {1, 500, "1.5"},
      {2, 5, "2.005"}, {0, 999, "0.999"}, {9999, 999, "9999.999"}, {99999, 5000, "9999.999"}};
  for (const Shown& row : shown) {
    SCOPED_TRACE(row.text);
    CHAR text[PAUSE_TEXT_LEN];
    PauseText(row.ms, row.us, text);
    EXPECT_STREQ(text, row.text);
  }
  struct Typed {
    const char* text;
    bool taken;
    ULONG ms, us;
  };
  // Digits past the third decimal are cut, not rounded: 1.23456 gives 234 us, not 235. Text after
  // the number is ignored, a negative number gives 0, and above the range the fraction goes too,
  // so 10000.5 is read as 9999 and 0.
  const Typed typed[] = {
      {"0.25", true, 0, 250},
      {"  1.5", true, 1, 500},
      {".2", true, 0, 200},
      {"3.", true, 3, 0},
      {"0.0004", true, 0, 0},
      {"1.23456", true, 1, 234},
      {"12a", true, 12, 0},
      {"2.5ms", true, 2, 500},
      {"-3", true, 0, 0},
      {"-0.5", true, 0, 0},
      {"99999", true, 9999, 0},
      {"10000.5", true, 9999, 0},
      {"99999999999999", true, 9999, 0},
      {"", false, 7, 7},
      {".", false, 7, 7},
      {"ms", false, 7, 7},
      {"-", false, 7, 7},
  };
  for (const Typed& row : typed) {
    SCOPED_TRACE(std::string("\"") + row.text + "\"");
    // The 7s are the values the refused rows expect back: without a digit in the text neither
    // output may be changed.
    ULONG ms = 7, us = 7;
    EXPECT_EQ(PauseFromText(row.text, &ms, &us), row.taken ? TRUE : FALSE);
    EXPECT_EQ(ms, row.ms);
    EXPECT_EQ(us, row.us);
  }
}

TEST(Escapes, Decoding) {
  struct Row {
    const char* text;
    std::string decoded;
  };
  // An escape takes one or two hex digits, so "\\x41B" is A followed by B. An unknown or
  // unfinished one stays as typed, and a doubled backslash is used up first, which leaves the x41
  // after it as plain text.
  const Row rows[] = {
      {"", ""},
      {"plain", "plain"},
      {"\\x05", "\x05"},
      {"\\x4", "\x04"},
      {"\\x41B", "AB"},
      {"\\xfF", "\xff"},
      {"\\x00", std::string(1, '\0')},
      {"\\r\\n\\t\\\\", "\r\n\t\\"},
      {"\\q\\", "\\q\\"},
      {"\\x", "\\x"},
      {"\\xg", "\\xg"},
      {"a\\\\x41", "a\\x41"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    BYTE out[80];
    ULONG n = DecodeEscapes(row.text, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), row.decoded);
    EXPECT_LE(n, std::strlen(row.text)) << "decoding never grows a text";
  }
  BYTE small[3];
  EXPECT_EQ(DecodeEscapes("abcdef", small, sizeof small), 3u) << "the buffer bounds the result";
}

TEST(Escapes, BytesAsMessagesWriteThem) {
  struct Row {
    BYTE ch;
    const char* text;
  };
  const Row rows[] = {{'p', "'p'"},      {'\r', "'\\r'"},   {'\n', "'\\n'"},   {'\t', "'\\t'"},
                      {'\\', "'\\\\'"},  {0x05, "'\\x05'"}, {0xFE, "'\\xfe'"}, {' ', "' '"},
                      {0x7F, "'\\x7f'"}, {'\'', "'''"}};
  for (const Row& row : rows) {
    CHAR text[CHAR_TEXT_LEN];
    CharText(row.ch, text);
    EXPECT_STREQ(text, row.text);
  }
}

TEST(SettingsBlock, SummaryFitsTheScreenWithTheLongestValues) {
  LINE_PARM p = Chosen();
  p.char_pause = p.line_pause = MAX_PAUSE;
  p.char_pause_us = 999;
  p.window = MAX_WINDOW;
  p.time_limit = MAX_TIME_LIMIT;
  p.verify = TRUE;
  std::memset(p.prompt, 'P', PROMPT_LEN - 1);
  std::memset(p.before, 'B', SEND_TEXT_LEN - 1);
  std::memset(p.after, 'A', SEND_TEXT_LEN - 1);
  CHAR text[640];
  DescribeLineParm(&p, text, sizeof text);
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_LE(line.size(), 76u) << line;
  }
  EXPECT_EQ(count, 7);
  // The longest text before the file has to appear unbroken, so it may be neither shortened nor
  // split over two lines.
  EXPECT_NE(std::string(text).find(std::string(SEND_TEXT_LEN - 1, 'B')), std::string::npos);
}

}  // namespace
