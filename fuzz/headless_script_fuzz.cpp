// headless_script_fuzz.cpp - the headless driver's script parser on arbitrary text.
//
// Parsing never runs anything, so any text is safe to try. Properties: a text parses or names
// one line (1 to the text's last line) with a reason; parsed steps carry increasing line
// numbers; a control named by label has a label that can match something; and each step
// written back by Format (as failure messages show it) parses to the same step again, so a
// message always names the step that really ran.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <labels.h>
#include <script.h>

#include "fuzz_check.h"

namespace sc = os2::headless::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const sc::ParseResult result = sc::Parse(text);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (!result.ok()) {
    FUZZ_CHECK(result.error_line >= 1 && result.error_line <= lines, "the bad line is a line");
    FUZZ_CHECK(!result.error.empty(), "a reason");
    return 0;
  }
  int previous = 0;
  for (const sc::Step& step : result.steps) {
    FUZZ_CHECK(step.line > previous && step.line <= lines, "steps in line order");
    previous = step.line;
    FUZZ_CHECK(!step.label || !os2::headless::ShownLabel(*step.label).empty(), "labels not empty");
    const sc::ParseResult again = sc::Parse(sc::Format(step));
    FUZZ_CHECK(again.ok() && again.steps.size() == 1, "a formatted step parses");
    sc::Step expected = step;
    expected.line = 1;
    FUZZ_CHECK(again.steps[0] == expected, "Format and Parse agree");
  }
  return 0;
}
