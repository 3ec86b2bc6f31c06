// hex_bytes.cpp - the hex dialog's words to bytes and back.
#include "terminal/hex_bytes.h"

#include <cstdio>

#include "text/message_lines.h"

namespace mirravane {
namespace {

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Fail(std::string* error, std::string_view word, const char* why) {
  *error = "'" + ShownText(word, 20) + "' " + why;
  return false;
}

bool TakeWord(std::string_view word, std::string* out, std::string* error) {
  std::string_view digits = word;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits.remove_prefix(2);
  for (char c : digits)
    if (Digit(c) < 0) return Fail(error, word, "is not hex (use 0-9 and a-f, such as 1b 5b 41)");
  if (digits.size() <= 2) {
    int value = 0;
    for (char c : digits) value = value * 16 + Digit(c);
    out->push_back(static_cast<char>(value));
    return true;
  }
  if (digits.size() % 2 != 0)
    return Fail(error, word, "has an odd number of digits (write a byte as two: 0d)");
  for (std::size_t i = 0; i < digits.size(); i += 2)
    out->push_back(static_cast<char>(Digit(digits[i]) * 16 + Digit(digits[i + 1])));
  return true;
}

}  // namespace

std::optional<std::string> ParseHexBytes(std::string_view text, std::string* error) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = text.find_first_not_of(" \t,", at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \t,", start);
    if (end == std::string_view::npos) end = text.size();
    if (!TakeWord(text.substr(start, end - start), &out, error)) return std::nullopt;
    at = end;
  }
  if (out.empty()) {
    *error = "type the bytes as hex, such as 1b 5b 41 or 0d0a";
    return std::nullopt;
  }
  return out;
}

std::string HexBytesText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    if (!text.empty()) text += ' ';
    text += hex;
  }
  return text;
}

}  // namespace mirravane
