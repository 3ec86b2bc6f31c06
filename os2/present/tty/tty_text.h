// tty_text.h - UTF-8 text as a terminal shows it: characters, their cell widths, byte places.
//
// Window texts are UTF-8 bytes. Decoding never fails: every byte that does not start a valid
// sequence becomes U+FFFD on its own, so a broken name still shows (and clips) predictably.
// Widths come from the C library's wcwidth under the current LC_CTYPE, which is what ncurses
// uses too, so the cell grid and the terminal agree. Nothing here allocates per character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace os2::tty {

inline constexpr char32_t kReplacement = 0xFFFD;

// One character of a UTF-8 text and the bytes it came from.
struct Utf8Char {
  char32_t ch = 0;
  std::size_t offset = 0;
  std::size_t length = 0;  // 1..4
};

// The character starting at byte `offset` of `text` (offset < text.size()).
Utf8Char DecodeAt(std::string_view text, std::size_t offset);

std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(char32_t ch);  // invalid code points encode U+FFFD

// Cells the character takes: 0 for combining marks, 1, 2 for wide characters, or -1 for
// what cannot be shown (controls, and anything the locale cannot print).
int CharWidth(char32_t ch);

// Cells a text takes when shown, counting what cannot be shown as one cell ('?').
int TextWidth(std::string_view utf8);

// Collects the UTF-8 bytes of typed characters back into characters (for a host that gets
// keys byte by byte). Feed stores in out[] what the byte completes and returns how many:
// 0 while a character is still incomplete, 1 for a finished character (U+FFFD for a byte
// that cannot belong to one), 2 when a byte cuts a started character short (U+FFFD for the
// broken one, then the byte's own character if it is complete by itself).
class Utf8Collector {
 public:
  int Feed(unsigned char byte, char32_t out[2]);
  void Reset() { need_ = 0; }

 private:
  char32_t value_ = 0;
  char32_t min_ = 0;
  int need_ = 0;
};

}  // namespace os2::tty
