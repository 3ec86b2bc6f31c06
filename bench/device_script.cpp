// device_script.cpp - three kinds of block, taken in turn, their numbers made from the block's
// index, so the same size always gives the same bytes.
#include "device_script.h"

#include <algorithm>

namespace bench {
namespace {

// Generates the script text and works out how long the device needs for it. MakeDeviceScript
// appends numbered blocks until the size is reached, ScriptLines splits a text at its line feeds,
// and DeviceLimitSeconds prices the characters and those lines.
std::string N(std::size_t v) { return std::to_string(v); }

std::string Block(std::size_t k) {
  // The remainders keep a in 2..8, b in 1..97 and c in 3..7, so the generated "i % a" never
  // divides by zero. For k = 9 they are 4, 21 and 7, and 9 % 3 = 0 picks the function block.
  std::string a = N(k % 7 + 2), b = N(k * 13 % 97 + 1), c = N(k % 5 + 3);
  switch (k % 3) {
    case 0:
      return "def step_" + N(k) +
             "(x):\n"
             "    total = 0\n"
             "    for i in range(x):\n"
             "        if i % " +
             a +
             " == 0:\n"
             "            total += i * " +
             b +
             "\n"
             "        else:\n"
             "            total -= " +
             c +
             "\n"
             "    return total\n"
             "\n"
             "print('step_" +
             N(k) + "', step_" + N(k) + "(" + c + "))\n";
    case 1:
      return "class Counter" + N(k) +
             ":\n"
             "    def __init__(self):\n"
             "        self.n = " +
             a +
             "\n"
             "    def bump(self, by=" +
             c +
             "):\n"
             "        self.n += by\n"
             "        return self.n\n"
             "\n"
             "c" +
             N(k) + " = Counter" + N(k) +
             "()\n"
             "print([c" +
             N(k) + ".bump() for _ in range(" + a + ")])\n";
    default:
      return "n = " + b +
             "\n"
             "seen = {}\n"
             "while n != 1 and n not in seen:\n"
             "    seen[n] = len(seen)\n"
             "    n = n // 2 if n % 2 == 0 else 3 * n + 1\n"
             "\n"
             "print('collatz', " +
             b + ", len(seen))\n";
  }
}

}  // namespace

std::string MakeDeviceScript(std::size_t bytes) {
  std::string text;
  // The size is tested before each block, so the text passes `bytes` by less than one block and
  // its blank line.
  for (std::size_t k = 0; k == 0 || text.size() < bytes; ++k) {
    text += Block(k);
    text += "\n";
  }
  return text;
}

std::vector<std::string> ScriptLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", since the start then equals the size
    // and the loop ends.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// With the default costs "ab\n" takes 3 x 0.2 ms + 1 x 40 ms = 40.6 ms.
double DeviceLimitSeconds(const std::string& text, const DeviceParams& params) {
  double lines = static_cast<double>(ScriptLines(text).size());
  return (static_cast<double>(text.size()) * static_cast<double>(params.char_ns) +
          lines * static_cast<double>(params.line_ns)) /
         1e9;
}

}  // namespace bench
