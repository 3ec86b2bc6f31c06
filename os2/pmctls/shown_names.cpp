// shown_names.cpp - walks a name as UTF-8 and writes escapes for what must not show raw.
//
// Decoding an escape is allowed only for what ShownName escapes itself, so a typed escape can
// never bring in a '/', a NUL or a backslash and change which file a name means; everything
// the dialog shows can be typed back and names the same file.
#include "shown_names.h"

#include <cstdio>

namespace os2::pmctls {
namespace {

struct CodePoint {
  char32_t ch = 0;
  std::size_t length = 0;  // 0: no well-formed UTF-8 sequence starts here
};

CodePoint DecodeAt(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t n = 0;
  char32_t ch = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    ch = lead & 0x07;
  }
  if (n == 0 || i + n > text.size()) return {};
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {};
    ch = (ch << 6) | (byte(i + k) & 0x3F);
  }
  const unsigned second = byte(i + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90)) return {};  // overlong
  if (lead == 0xED && second > 0x9F) return {};                                       // surrogate
  if (lead == 0xF4 && second > 0x8F) return {};  // past U+10FFFF
  return {ch, n};
}

// Characters that act on a terminal or reorder what is shown around them.
bool Escaped(char32_t ch) {
  return (ch >= 0x80 && ch <= 0x9F) ||      // C1 controls
         ch == 0x061C ||                    // Arabic letter mark
         ch == 0x200E || ch == 0x200F ||    // left-to-right and right-to-left marks
         ch == 0x2028 || ch == 0x2029 ||    // line and paragraph separators
         (ch >= 0x202A && ch <= 0x202E) ||  // embeddings and overrides
         (ch >= 0x2066 && ch <= 0x2069);    // isolates
}

bool EscapedByte(unsigned value) { return (value >= 0x01 && value < 0x20) || value >= 0x7F; }

void AppendHex(std::string* out, const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  *out += text;
}

void AppendUtf8(std::string* out, char32_t ch) {
  if (ch < 0x800) {
    *out += static_cast<char>(0xC0 | (ch >> 6));
  } else {
    *out += static_cast<char>(0xE0 | (ch >> 12));
    *out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  }
  *out += static_cast<char>(0x80 | (ch & 0x3F));
}

// The value of `digits` hex digits at text[at], or -1.
long HexAt(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return -1;
  long value = 0;
  for (std::size_t k = at; k < at + digits; ++k) {
    const char c = text[k];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

std::string ShownName(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b < 0x80) {
      if (EscapedByte(b))
        AppendHex(&out, "\\x%02x", b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    const CodePoint cp = DecodeAt(raw, i);
    if (cp.length == 0) {
      AppendHex(&out, "\\x%02x", b);
      ++i;
    } else {
      if (Escaped(cp.ch))
        AppendHex(&out, "\\u%04x", static_cast<unsigned>(cp.ch));
      else
        out.append(raw.substr(i, cp.length));
      i += cp.length;
    }
  }
  return out;
}

bool TypedName(std::string_view typed, std::string* raw) {
  std::string out;
  out.reserve(typed.size());
  for (std::size_t i = 0; i < typed.size();) {
    if (typed[i] != '\\') {
      out += typed[i++];
      continue;
    }
    const char kind = i + 1 < typed.size() ? typed[i + 1] : '\0';
    if (kind == 'x') {
      const long value = HexAt(typed, i + 2, 2);
      if (value < 0 || !EscapedByte(static_cast<unsigned>(value))) return false;
      out += static_cast<char>(value);
      i += 4;
    } else if (kind == 'u') {
      const long value = HexAt(typed, i + 2, 4);
      if (value < 0 || !Escaped(static_cast<char32_t>(value))) return false;
      AppendUtf8(&out, static_cast<char32_t>(value));
      i += 6;
    } else {
      return false;
    }
  }
  *raw = std::move(out);
  return true;
}

}  // namespace os2::pmctls
