// message_lines.cpp - breaking a message at blanks, counting columns as UTF-8 characters.
#include "text/message_lines.h"

#include "text/printable.h"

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

std::size_t MessageColumns(std::string_view text) { return Columns(text); }

std::string ShownText(std::string_view text, std::size_t max_columns) {
  std::string shown = Printable(text);
  if (Columns(shown) <= max_columns) return shown;
  const std::size_t keep = max_columns > 3 ? max_columns - 3 : 0;
  std::size_t at = 0;
  for (std::size_t columns = 0; at < shown.size(); ++at) {
    if ((static_cast<unsigned char>(shown[at]) & 0xC0) != 0x80 && columns++ == keep) break;
  }
  // An escape such as \x1b is not cut in two.
  std::size_t slash = shown.rfind('\\', at);
  if (slash != std::string::npos && at - slash < 4) at = slash;
  return shown.substr(0, at) + "...";
}

std::string FittedMessage(std::string_view message, std::size_t max_word) {
  const std::string shown = Printable(message);
  std::string out;
  std::size_t at = 0;
  while (at < shown.size()) {
    std::size_t end = shown.find(' ', at);
    if (end == std::string::npos) end = shown.size();
    std::string_view word(shown.data() + at, end - at);
    if (Columns(word) > max_word) {
      // Cut at character starts: the first and the last max_word / 2 - 2 columns.
      const std::size_t keep = max_word / 2 > 2 ? max_word / 2 - 2 : 1;
      std::size_t head = 0;
      for (std::size_t n = 0; head < word.size(); ++head)
        if ((static_cast<unsigned char>(word[head]) & 0xC0) != 0x80 && n++ == keep) break;
      std::size_t tail = word.size();
      for (std::size_t n = 0; tail > head;) {
        --tail;
        if ((static_cast<unsigned char>(word[tail]) & 0xC0) != 0x80 && ++n == keep) break;
      }
      out.append(word.substr(0, head)).append("...").append(word.substr(tail));
    } else {
      out.append(word);
    }
    if (end < shown.size()) out += ' ';
    at = end + 1;
  }
  return Columns(out) > 640 ? ShownText(out, 640) : out;
}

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
