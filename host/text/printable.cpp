// printable.cpp - walks the text as UTF-8 and escapes what a terminal would act on, and the
// characters that would make a name show as another (bidi overrides, line separators).
#include "text/printable.h"

#include <cstdio>

namespace mirravane {
namespace {

void Escape(unsigned char byte, std::string* out) {
  switch (byte) {
    case '\n':
      *out += "\\n";
      return;
    case '\r':
      *out += "\\r";
      return;
    case '\t':
      *out += "\\t";
      return;
    default: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      *out += hex;
    }
  }
}

// The length of the well-formed UTF-8 sequence at text[i] (2 to 4), or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (n == 0 || lead > 0xF4 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  unsigned second = byte(i + 1);
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // surrogates
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // past U+10FFFF
  if (lead == 0xC2 && second < 0xA0) return 0;  // U+0080..U+009F: the C1 controls
  return n;
}

// The code point of the well-formed sequence of n bytes at text[i].
char32_t CodePoint(std::string_view text, std::size_t i, std::size_t n) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  char32_t c = byte(i) & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
  return c;
}

// Characters that reorder or break what follows them on the screen (bidi embeddings,
// overrides and isolates, the marks, the line and paragraph separators): a name holding one
// could show as another name, so they are written as \uXXXX.
bool Reorders(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t n = b >= 0x80 ? SequenceLength(text, i) : 0;
    if (n == 0) {
      Escape(b, &out);
      ++i;
      continue;
    }
    if (const char32_t c = CodePoint(text, i, n); Reorders(c)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
      out += hex;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace mirravane
