// word_wrap.cpp - the last blank at which a line fits, found by measuring in terminal cells.
#include "text/word_wrap.h"

#include <tty_text.h>

#include <algorithm>

namespace mirravane {
namespace {

int CellWidth(std::string_view text) { return os2::tty::TextWidth(text); }

// The bytes of the longest start of text that fits width cells, whole characters only.
std::size_t FittingPrefix(std::string_view text, int width) {
  std::size_t at = 0;
  int used = 0;
  while (at < text.size()) {
    os2::tty::Utf8Char u = os2::tty::DecodeAt(text, at);
    int w = std::max(0, os2::tty::CharWidth(u.ch));
    if (used + w > width) break;
    used += w;
    at += u.length;
  }
  return at;
}

}  // namespace

std::vector<std::string> WrapWords(std::string_view text, int width, const WrapStyle& style) {
  std::vector<std::string> lines;
  int room = std::max(1, width - style.first_used);
  const int later = std::max(1, style.later_width < 0 ? width : style.later_width);
  while (CellWidth(text) > room) {
    // The last blank at which what comes before it fits; after a list's separator when that
    // leaves the line at least half full.
    std::size_t cut = std::string_view::npos, after_separator = std::string_view::npos;
    for (std::size_t at = text.find(' '); at != std::string_view::npos;
         at = text.find(' ', at + 1)) {
      if (at == 0) continue;
      if (CellWidth(text.substr(0, at)) > room) {
        if (cut == std::string_view::npos && !style.cut_long_words) cut = at;
        break;
      }
      cut = at;
      if (text[at - 1] == ',' || text[at - 1] == ';') after_separator = at;
    }
    if (style.after_separators && after_separator != std::string_view::npos &&
        CellWidth(text.substr(0, after_separator)) > room / 2)
      cut = after_separator;
    if (cut == std::string_view::npos) {
      if (!style.cut_long_words) break;  // one word, longer than the line: it stays whole
      std::size_t piece = FittingPrefix(text, room);
      if (piece == 0) break;
      lines.emplace_back(text.substr(0, piece));
      text.remove_prefix(piece);
    } else {
      lines.emplace_back(text.substr(0, cut));
      text.remove_prefix(cut + 1);
    }
    room = later;
  }
  lines.emplace_back(text);
  return lines;
}

}  // namespace mirravane
