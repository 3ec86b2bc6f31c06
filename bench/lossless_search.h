// lossless_search.h - the fastest setting of a sender that loses nothing, found by trying.
//
// A setting is one value per knob. Knobs that are not searched are tried value by value, in
// every combination; the searched knob (at most one, its values ordered from the fastest to
// the safest, losing less the safer it is) is searched for its first lossless value: from the
// fastest end in steps that double, then halving the gap between the last loss and the first
// success, so that most probes that lose, which end early, are the cheap ones. Of all the
// combinations the one whose lossless probe took the least time wins. Each probe is told the
// best time so far and may stop there: such a probe cannot win, nor can any safer value, so
// the search narrows below it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

using Setting = std::vector<int>;

struct Knob {
  std::string name;         // as settings are shown: "delay", "-c", "-l"
  std::string unit;         // "ms" or ""
  std::vector<int> values;  // from the fastest to the safest
  bool search = false;      // searched for its first lossless value; otherwise tried in turn
};

struct Probe {
  bool lossless = false;
  bool too_slow = false;  // stopped at the time it was given: it could not have won
  double seconds = 0;     // what the run took, to compare lossless settings
  std::string problem;    // set when the run itself failed (not merely lost characters)
};

// Runs one setting; `best_s` is the time to beat (0: none yet).
using ProbeFn = std::function<Probe(const Setting&, double best_s)>;

struct SearchResult {
  bool found = false;
  Setting setting;
  double seconds = 0;
  int probes = 0;
  std::string why_not;  // when nothing was lossless: the last failure, or "every setting lost"
};

SearchResult FindFastestLossless(const std::vector<Knob>& knobs, const ProbeFn& probe);

// The same setting with the searched knob one value safer; false when it is already the safest.
bool SaferSetting(const std::vector<Knob>& knobs, Setting* setting);

// "delay 3 ms", "-c 1 -l 27".
std::string DescribeSetting(const std::vector<Knob>& knobs, const Setting& setting);

}  // namespace bench
