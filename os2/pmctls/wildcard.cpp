// wildcard.cpp - matching names against '*' / '?' patterns without recursion.
//
// The classic two-pointer walk: on a mismatch after a '*', the star takes one more character
// and the rest is tried again. Linear memory, at most pattern x name steps, so no pattern can
// make it blow the stack or run away.
#include "wildcard.h"

namespace os2::pmctls {
namespace {

bool Match(std::string_view p, std::string_view n) {
  std::size_t pi = 0, ni = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = ni;
    } else if (pi < p.size() && (p[pi] == '?' || FoldCase(p[pi]) == FoldCase(n[ni]))) {
      ++pi;
      ++ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  if (Match(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    return name.find('.') == std::string_view::npos &&
           Match(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

}  // namespace os2::pmctls
