// received_name.cpp - the last component, its characters checked one by one as UTF-8.
#include "pipcall/received_name.h"

#include <cstdint>

namespace mirravane {
namespace {

constexpr std::size_t kMaxName = 200;

// The length of the well-formed UTF-8 character at text[at], or 0 for a byte that starts none.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto b = static_cast<std::uint8_t>(text[at]);
  std::size_t n = b < 0x80             ? 1
                  : (b & 0xE0) == 0xC0 ? 2
                  : (b & 0xF0) == 0xE0 ? 3
                  : (b & 0xF8) == 0xF0 ? 4
                                       : 0;
  if (n == 0 || at + n > text.size()) return 0;
  std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto c = static_cast<std::uint8_t>(text[at + i]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and what lies past Unicode are no characters.
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// C1 controls and the bidirectional overrides would act on a terminal that shows the name.
bool Unshown(std::string_view ch) {
  if (ch.size() == 2)
    return static_cast<std::uint8_t>(ch[0]) == 0xC2 && static_cast<std::uint8_t>(ch[1]) <= 0x9F;
  if (ch.size() != 3 || static_cast<std::uint8_t>(ch[0]) != 0xE2 ||
      (static_cast<std::uint8_t>(ch[1]) != 0x80 && static_cast<std::uint8_t>(ch[1]) != 0x81))
    return false;
  const std::uint32_t cp = 0x2000 + ((static_cast<std::uint8_t>(ch[1]) & 0x3F) << 6) +
                           (static_cast<std::uint8_t>(ch[2]) & 0x3F);
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// The start of the last UTF-8 character that begins at or before limit.
std::size_t CharStart(std::string_view text, std::size_t limit) {
  while (limit > 0 && (static_cast<std::uint8_t>(text[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

}  // namespace

std::string ReduceReceivedName(std::string_view sender_name) {
  std::size_t slash = sender_name.find_last_of("/\\");
  std::string_view last =
      slash == std::string_view::npos ? sender_name : sender_name.substr(slash + 1);
  std::string name;
  for (std::size_t at = 0; at < last.size();) {
    const auto b = static_cast<std::uint8_t>(last[at]);
    std::size_t n = Utf8Length(last, at);
    if (n == 0 || b < 0x20 || b == 0x7F || Unshown(last.substr(at, n))) {
      name += '_';
      at += n == 0 ? 1 : n;
      continue;
    }
    name.append(last.substr(at, n));
    at += n;
  }
  std::size_t first = name.find_first_not_of(". ");
  name.erase(0, first == std::string::npos ? name.size() : first);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > kMaxName) {
    // The extension (a dot in the last 16 bytes) is kept after the cut.
    std::size_t dot = name.rfind('.');
    std::string ext = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
    std::size_t keep = CharStart(name, kMaxName - ext.size());
    name = name.substr(0, keep);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    name += ext;
  }
  return name.empty() || name[0] == '.' ? "received" + name : name;
}

std::string NumberedName(const std::string& name, unsigned n) {
  return n == 0 ? name : name + "." + std::to_string(n);
}

}  // namespace mirravane
