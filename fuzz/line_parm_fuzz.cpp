// line_parm_fuzz.cpp - the line upload's settings block reader (LineParmFromBytes) on arbitrary
// stored bytes.
//
// The bytes come in a buffer of exactly their size, so a read past what was stored is caught.
// Expected: the block is taken exactly when it is at least its header, at most this version's
// size, names its own size and a version this reader knows; then every field wholly inside the
// stored size is the stored one (kept in range) and every other field its default, by the rule
// written out here field by field. Whatever the bytes, the result holds only values the upload
// can use, its texts end within their fields, reading it back gives it again, and its summary
// fits the screen.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "line_parm.h"

namespace {

// Where each field lies, in block order, and whether it is a number, a switch or a text.
struct Field {
  std::size_t offset, size;
};
const Field kFields[] = {
    {offsetof(LINE_PARM, char_pause), 4},
    {offsetof(LINE_PARM, line_pause), 4},
    {offsetof(LINE_PARM, line_end), 4},
    {offsetof(LINE_PARM, wait), 4},
    {offsetof(LINE_PARM, window), 4},
    {offsetof(LINE_PARM, time_limit), 4},
    {offsetof(LINE_PARM, on_time_out), 4},
    {offsetof(LINE_PARM, verify), 4},
    {offsetof(LINE_PARM, send_blanks), 4},
    {offsetof(LINE_PARM, show_echo), 4},
    {offsetof(LINE_PARM, prompt), PROMPT_LEN},
    {offsetof(LINE_PARM, before), SEND_TEXT_LEN},
    {offsetof(LINE_PARM, after), SEND_TEXT_LEN},
    {offsetof(LINE_PARM, char_pause_us), 4},
};

ULONG Word(const std::uint8_t* data, std::size_t at) {
  ULONG v;
  std::memcpy(&v, data + at, 4);
  return v;
}

ULONG Clamp(ULONG v, ULONG low, ULONG high) { return v < low ? low : v > high ? high : v; }

// The expected block, built without the reader's code.
LINE_PARM Expected(const std::uint8_t* data, std::size_t size, bool* taken) {
  LINE_PARM p;
  LineParmDefaults(&p);
  *taken = size >= 8 && size <= sizeof(LINE_PARM) && Word(data, 0) == size && Word(data, 4) >= 1 &&
           Word(data, 4) <= LINE_PARM_VERSION;
  if (!*taken) return p;
  for (const Field& f : kFields)
    if (f.offset + f.size <= size)
      std::memcpy(reinterpret_cast<std::uint8_t*>(&p) + f.offset, data + f.offset, f.size);
  // Before version 3 an empty prompt waited for nothing.
  if (Word(data, 4) < 3 && offsetof(LINE_PARM, prompt) + PROMPT_LEN <= size && p.prompt[0] == '\0')
    p.wait &= ~static_cast<ULONG>(WAIT_PROMPT);
  p.char_pause = Clamp(p.char_pause, 0, MAX_PAUSE);
  p.char_pause_us = Clamp(p.char_pause_us, 0, 999);
  p.line_pause = Clamp(p.line_pause, 0, MAX_PAUSE);
  if (p.line_end > LINE_END_CRLF) p.line_end = LINE_END_CR;
  p.wait &= WAIT_ECHO | WAIT_PROMPT;
  p.window = Clamp(p.window, 1, MAX_WINDOW);
  p.time_limit = Clamp(p.time_limit, MIN_TIME_LIMIT, MAX_TIME_LIMIT);
  if (p.on_time_out > TIME_OUT_STOP) p.on_time_out = TIME_OUT_STOP;
  p.verify = p.verify != 0;
  p.send_blanks = p.send_blanks != 0;
  p.show_echo = p.show_echo != 0;
  p.prompt[PROMPT_LEN - 1] = p.before[SEND_TEXT_LEN - 1] = p.after[SEND_TEXT_LEN - 1] = '\0';
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto stored = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
  std::memcpy(stored.get(), data, size);

  LINE_PARM got;
  std::memset(&got, 0xA5, sizeof got);
  BOOL read = LineParmFromBytes(size == 0 ? nullptr : stored.get(), static_cast<ULONG>(size), &got);
  bool taken = false;
  LINE_PARM want = Expected(data, size, &taken);
  FUZZ_CHECK((read != FALSE) == taken, "the block is taken exactly by the rule");
  FUZZ_CHECK(std::memcmp(&got, &want, sizeof got) == 0, "fields as stored or defaults");

  FUZZ_CHECK(got.cb == sizeof(LINE_PARM) && got.version == LINE_PARM_VERSION, "the header");
  FUZZ_CHECK(std::memchr(got.prompt, 0, PROMPT_LEN) != nullptr, "the prompt ends in its field");
  FUZZ_CHECK(std::memchr(got.before, 0, SEND_TEXT_LEN) != nullptr, "before ends in its field");
  FUZZ_CHECK(std::memchr(got.after, 0, SEND_TEXT_LEN) != nullptr, "after ends in its field");

  LINE_PARM again;
  FUZZ_CHECK(LineParmFromBytes(&got, sizeof got, &again), "a checked block reads back");
  FUZZ_CHECK(std::memcmp(&again, &got, sizeof got) == 0, "and reads back the same");

  CHAR text[640];
  DescribeLineParm(&got, text, sizeof text);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) FUZZ_CHECK(line.size() <= 76, "the summary fits the screen");
  return 0;
}
