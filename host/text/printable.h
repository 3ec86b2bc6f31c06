// printable.h - text from outside (file names, a plug-in's messages) made safe to print.
//
// A name may hold any byte but '/' and NUL; printed raw, an ESC or a newline in it would move
// the cursor, recolour the terminal or forge a second message line. Control characters (C0,
// DEL and the C1 range) and bytes that are not UTF-8 become C-style escapes; everything else,
// UTF-8 letters included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace mirravane {

// "a\nb" -> "a\\nb", ESC -> "\\x1b", a stray 0xFF -> "\\xff".
std::string Printable(std::string_view text);

}  // namespace mirravane
