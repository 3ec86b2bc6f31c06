// shown_names.h - file names as the dialog shows them, and the escapes it takes back.
//
// A Linux name may hold any byte but '/' and NUL. Shown raw, a control character would act on
// the terminal and a bidi override (U+202E) would show "exe.txt" for "txt.exe", so the dialog
// writes these as escapes: "\x1b" for C0 controls, DEL and bytes that are not UTF-8, "\u202e"
// for C1 controls, bidi controls and the line and paragraph separators. Everything else, UTF-8
// letters included, is shown as it is. A backslash can start an escape because no name the
// platform can express holds one; a typed backslash that starts no escape is refused.
#pragma once

#include <string>
#include <string_view>

namespace os2::pmctls {

// "a\x1bb" for a, ESC, b; "\u202etxt.exe" for U+202E and "txt.exe"; "\xff" for a stray 0xFF.
std::string ShownName(std::string_view raw);

// The raw name for typed text: every "\xHH" and "\uHHHH" that ShownName could have written is
// decoded (hex digits in either case); every other byte stays. False when a backslash starts
// no such escape: the text then names nothing the dialog can open.
bool TypedName(std::string_view typed, std::string* raw);

}  // namespace os2::pmctls
