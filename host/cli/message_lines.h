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

// message wrapped as it reads after the program's "mirravane: ", which the caller adds.
std::string WrapAfterName(std::string_view message);

}  // namespace mirravane
