// word_wrap.h - text broken at blanks into lines that fit a width: the one word-wrapper of the
// host, for messages on standard error, message boxes, the help window and info's lists.
//
// Widths are terminal cells (a CJK character takes two). Only the blank a line is broken at
// goes; every other byte stays. A word longer than a line is cut to fit (the screen's boxes)
// or, for messages, stays whole on a line of its own, since a path cut in two cannot be
// copied.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirravane {

struct WrapStyle {
  int first_used = 0;             // cells the first line has used already ("mirravane: ")
  int later_width = -1;           // the width of the lines after the first (-1: width)
  bool cut_long_words = true;     // false: a word longer than a line stands whole on its own
  bool after_separators = false;  // break after a ',' or ';' rather than within a list item,
                                  // where that leaves the line at least half full
};

// The lines, never empty (an empty text is one empty line).
std::vector<std::string> WrapWords(std::string_view text, int width, const WrapStyle& style = {});

}  // namespace mirravane
