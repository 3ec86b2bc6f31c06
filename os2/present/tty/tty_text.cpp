// tty_text.cpp - UTF-8 decoding, encoding and display widths.
//
// The decoder follows the strict rules (no overlong forms, no surrogates, nothing above
// U+10FFFF); each offending byte is one U+FFFD. Widths ask wcwidth, so they follow the
// locale the program runs in, as the terminal library's do.
#include "tty_text.h"

#include <cwchar>

namespace os2::tty {
namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts, its payload bits and the smallest value it may
// encode; 0 for bytes that cannot start one.
int SequenceLength(unsigned char b, char32_t* value, char32_t* min) {
  if (b < 0x80) {
    *value = b;
    *min = 0;
    return 1;
  }
  if ((b & 0xE0) == 0xC0) {
    *value = b & 0x1F;
    *min = 0x80;
    return 2;
  }
  if ((b & 0xF0) == 0xE0) {
    *value = b & 0x0F;
    *min = 0x800;
    return 3;
  }
  if ((b & 0xF8) == 0xF0) {
    *value = b & 0x07;
    *min = 0x10000;
    return 4;
  }
  return 0;
}

bool Valid(char32_t ch, char32_t min) {
  return ch >= min && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
}

}  // namespace

Utf8Char DecodeAt(std::string_view text, std::size_t offset) {
  auto lead = static_cast<unsigned char>(text[offset]);
  char32_t value = 0, min = 0;
  int n = SequenceLength(lead, &value, &min);
  if (n == 0) return {kReplacement, offset, 1};
  if (offset + static_cast<std::size_t>(n) > text.size()) return {kReplacement, offset, 1};
  for (int i = 1; i < n; ++i) {
    auto b = static_cast<unsigned char>(text[offset + static_cast<std::size_t>(i)]);
    if (!IsContinuation(b)) return {kReplacement, offset, 1};
    value = (value << 6) | (b & 0x3F);
  }
  if (!Valid(value, min)) return {kReplacement, offset, 1};
  return {value, offset, static_cast<std::size_t>(n)};
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char c = DecodeAt(text, i);
    out.push_back(c.ch);
    i += c.length;
  }
  return out;
}

std::string EncodeUtf8(char32_t ch) {
  if (!Valid(ch, 0)) ch = kReplacement;
  std::string out;
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
  return out;
}

int CharWidth(char32_t ch) {
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return -1;
  if (ch < 0x7F) return 1;
  int w = ::wcwidth(static_cast<wchar_t>(ch));
  return w < 0 ? -1 : (w > 2 ? 2 : w);
}

int TextWidth(std::string_view utf8) {
  int width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    Utf8Char c = DecodeAt(utf8, i);
    int w = CharWidth(c.ch);
    width += w < 0 ? 1 : w;
    i += c.length;
  }
  return width;
}

int Utf8Collector::Feed(unsigned char byte, char32_t out[2]) {
  int count = 0;
  if (need_ > 0) {
    if (IsContinuation(byte)) {
      value_ = (value_ << 6) | (byte & 0x3F);
      if (--need_ > 0) return 0;
      out[0] = Valid(value_, min_) ? value_ : kReplacement;
      return 1;
    }
    need_ = 0;
    out[count++] = kReplacement;
  }
  char32_t value = 0, min = 0;
  int n = SequenceLength(byte, &value, &min);
  if (n == 1) {
    out[count++] = value;
  } else if (n == 0) {
    out[count++] = kReplacement;
  } else {
    value_ = value;
    min_ = min;
    need_ = n - 1;
  }
  return count;
}

}  // namespace os2::tty
