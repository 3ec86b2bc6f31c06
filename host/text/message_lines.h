// message_lines.h - a message for standard error in lines that fit an 80-column terminal.
#pragma once

#include <string>
#include <string_view>

namespace mirravane {

// line broken at blanks into lines of at most width columns, each after the first indented by
// indent blanks and so marked as the same message; the first line has used columns taken
// already. Nothing of the text is changed but the blanks it breaks at: a word longer than a
// line (a path) stays whole on a line of its own.
std::string WrapMessage(std::string_view line, std::size_t width = 80, std::size_t indent = 2,
                        std::size_t used = 0);

// Columns of text: one per character (UTF-8 continuation bytes count none).
std::size_t MessageColumns(std::string_view text);

// Text from outside (a value, a key, a name) as a message quotes it: control characters and
// bytes that are not UTF-8 escaped (session/printable.h), then cut to at most max_columns
// columns, "..." marking the cut, so a value with a newline or of 100,000 characters keeps
// its message one line of 80 columns.
std::string ShownText(std::string_view text, std::size_t max_columns = 40);

// A message built from text from outside, made safe to print as a last line of defence:
// escaped as ShownText escapes, each word longer than max_word columns shortened in its
// middle (its start and end, which tell most, kept), and the whole cut at 640 columns.
std::string FittedMessage(std::string_view message, std::size_t max_word = 60);

// message wrapped as it reads after the program's "mirravane: ", which the caller adds.
std::string WrapAfterName(std::string_view message);

}  // namespace mirravane
