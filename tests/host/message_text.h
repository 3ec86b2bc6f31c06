// message_text.h - a message of the program as its reader gets it back: one line, checked to
// fit an 80-column terminal however it was broken.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace hosttest {

// The message with its continuation lines (indented by two) joined back, after checking that
// every line fits 80 columns (in bytes, which the messages tested are) when fits is true; a
// message naming a long path may be wider, since a path is never broken.
inline std::string Unwrapped(const std::string& err, bool fits = true) {
  std::string out;
  std::size_t at = 0;
  while (at < err.size()) {
    std::size_t end = std::min(err.find('\n', at), err.size());
    std::string line = err.substr(at, end - at);
    if (fits) {
      EXPECT_LE(line.size(), 80u) << line;
    }
    if (at > 0) {
      EXPECT_EQ(line.substr(0, 2), "  ") << line;
      line = " " + line.substr(2);
    }
    out += line;
    at = end + 1;
  }
  return out + (err.ends_with('\n') ? "\n" : "");
}

}  // namespace hosttest
