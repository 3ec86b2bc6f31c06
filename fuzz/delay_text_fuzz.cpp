// delay_text_fuzz.cpp - the options dialog's decimal rule (DelayFromText) on every text the
// delay field can hold: zero to three characters.
//
// The plug-in's source is compiled into this target to reach its internal function. The text
// comes in a buffer of exactly its length and terminator, so a read past the NUL is caught.
// Expected: blanks skipped, an optional sign, the digits up to the first other character (none
// gives 0), the value kept within 0..999, which is what the field can show and the engine may
// wait.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../plugins/ascii/pipascii.cpp"
#include "fuzz_check.h"

namespace {

// The same rule written out by hand, for texts of at most three characters.
LONG ExpectedDelay(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;  // the C locale's blanks
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  LONG value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
  if (negative) return 0;
  return value > 999 ? 999 : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t len = 0;
  while (len < size && len < 3 && data[len] != 0) ++len;
  std::unique_ptr<char, decltype(&std::free)> text(static_cast<char*>(std::malloc(len + 1)),
                                                   &std::free);
  std::memcpy(text.get(), data, len);
  text.get()[len] = '\0';

  const LONG delay = DelayFromText(text.get());
  FUZZ_CHECK(delay >= 0 && delay <= MAX_DELAY, "within what the field shows");
  FUZZ_CHECK(delay == ExpectedDelay(text.get()), "the decimal rule");
  return 0;
}
