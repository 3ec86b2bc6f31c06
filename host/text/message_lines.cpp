// message_lines.cpp - breaking a message at blanks, counting columns as UTF-8 characters.
#include "text/message_lines.h"

#include "text/printable.h"
#include "text/word_wrap.h"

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
  // Three columns are held back for the dots: with the default of 40, the first 37 characters
  // stay.
  const std::size_t keep = max_columns > 3 ? max_columns - 3 : 0;
  std::size_t at = 0;
  for (std::size_t columns = 0; at < shown.size(); ++at) {
    // Stops on the first byte of the character after the last one kept, so no multi-byte character
    // is split.
    if ((static_cast<unsigned char>(shown[at]) & 0xC0) != 0x80 && columns++ == keep) break;
  }
  // An escape such as \x1b is not cut in two.
  std::size_t slash = shown.rfind('\\', at);
  // A backslash one to three bytes back may start an unfinished escape; a finished short one such
  // as \n is dropped along with it.
  if (slash != std::string::npos && at - slash < 4) at = slash;
  return shown.substr(0, at) + "...";
}

std::string FittedMessage(std::string_view message, std::size_t max_word) {
  const std::string shown = Printable(message);
  std::string out;
  std::size_t at = 0;
  while (at < shown.size()) {
    // Two blanks in a row give an empty word between them, so runs of blanks come through
    // unchanged.
    std::size_t end = shown.find(' ', at);
    if (end == std::string::npos) end = shown.size();
    std::string_view word(shown.data() + at, end - at);
    if (Columns(word) > max_word) {
      // Cut at character starts: the first and the last max_word / 2 - 2 columns.
      const std::size_t keep = max_word / 2 > 2 ? max_word / 2 - 2 : 1;
      // For a max_word of 60, keep is 28, and a long word becomes 28 + 3 + 28 = 59 columns.
      std::size_t head = 0;
      for (std::size_t n = 0; head < word.size(); ++head)
        if ((static_cast<unsigned char>(word[head]) & 0xC0) != 0x80 && n++ == keep) break;
      std::size_t tail = word.size();
      // Walks back until keep character starts are passed; stopping at head keeps the two ends
      // from overlapping.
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
  // ShownText escapes a second time, which changes nothing: Printable passes backslashes and its
  // own output through.
  return Columns(out) > 640 ? ShownText(out, 640) : out;
}

std::string WrapMessage(std::string_view line, std::size_t width, std::size_t indent,
                        std::size_t used) {
  WrapStyle style;
  style.first_used = static_cast<int>(used);
  // The indent is added below, outside the wrapper's count, so it comes off here; the test keeps
  // the unsigned subtraction from wrapping.
  style.later_width = static_cast<int>(width > indent ? width - indent : 1);
  style.cut_long_words = false;
  style.after_separators = true;
  std::string out;
  for (const std::string& part : WrapWords(line, static_cast<int>(width), style)) {
    if (!out.empty()) out += "\n" + std::string(indent, ' ');
    out += part;
  }
  return out;
}

std::string WrapAfterName(std::string_view message) {
  // The prefix takes 11 columns, leaving 69 on the first line and 78 after the indent on later
  // ones.
  return WrapMessage(message, 80, 2, std::string_view("mirravane: ").size());
}

}  // namespace mirravane
