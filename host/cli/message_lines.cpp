// message_lines.cpp - breaking a message at blanks, counting columns as UTF-8 characters.
#include "cli/message_lines.h"

namespace mirravane {
namespace {

// Columns of text: one per character, continuation bytes of UTF-8 counting none.
std::size_t Columns(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string WrapMessage(std::string_view line, std::size_t width, std::size_t indent,
                        std::size_t used) {
  std::string out;
  std::size_t room = width > used ? width - used : 1;  // columns of the line being filled
  while (Columns(line) > room) {
    // The last blank at which what comes before it fits, best one after a list's separator
    // (so a quoted label stays whole) when that leaves the line at least half full; else the
    // first blank after that.
    std::size_t cut = std::string_view::npos, after_separator = std::string_view::npos;
    for (std::size_t at = line.find(' '); at != std::string_view::npos;
         at = line.find(' ', at + 1)) {
      if (at == 0) continue;
      if (Columns(line.substr(0, at)) > room) {
        if (cut == std::string_view::npos) cut = at;
        break;
      }
      cut = at;
      if (std::string_view(",;").find(line[at - 1]) != std::string_view::npos) after_separator = at;
    }
    if (cut == std::string_view::npos) break;
    if (after_separator != std::string_view::npos &&
        Columns(line.substr(0, after_separator)) > room / 2)
      cut = after_separator;
    out.append(line.substr(0, cut));
    out += '\n';
    out.append(indent, ' ');
    line.remove_prefix(cut + 1);
    room = width > indent ? width - indent : 1;
  }
  out.append(line);
  return out;
}

std::string WrapAfterName(std::string_view message) {
  return WrapMessage(message, 80, 2, std::string_view("mirravane: ").size());
}

}  // namespace mirravane
