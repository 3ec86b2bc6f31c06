// wildcard.h - file name patterns as the platform writes them: '*' and '?', any case.
//
// '*' stands for any run of characters (dots included), '?' for exactly one; letters match
// without regard to case (ASCII), every other byte only itself. A pattern ending in ".*" also
// matches the name without that extension, so "*.*" matches every name, as on the platform.
#pragma once

#include <string_view>

namespace os2::pmctls {

bool HasWildcard(std::string_view text);
bool MatchWildcard(std::string_view pattern, std::string_view name);

}  // namespace os2::pmctls
