// wildcard.h - file name patterns as the platform writes them: '*' and '?', any case.
//
// '*' stands for any run of characters (dots included), '?' for exactly one; letters match
// without regard to case (ASCII), every other byte only itself. A pattern ending in ".*" also
// matches the name without that extension, so "*.*" matches every name, as on the platform.
#pragma once

#include <string_view>

namespace os2::pmctls {

// The letter in lower case (ASCII only), as names are compared without regard to case.
inline char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasWildcard(std::string_view text);
bool MatchWildcard(std::string_view pattern, std::string_view name);

}  // namespace os2::pmctls
