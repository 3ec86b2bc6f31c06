// lossless_search.cpp - enumeration of the plain knobs, galloping and bisection on the searched
// one, each setting probed at most once.
#include "lossless_search.h"

#include <algorithm>

namespace bench {
namespace {

class Search {
 public:
  Search(const std::vector<Knob>& knobs, const ProbeFn& probe) : knobs_(knobs), probe_(probe) {
    for (std::size_t k = 0; k < knobs.size(); ++k) {
      if (knobs[k].search) searched_ = static_cast<int>(k);
    }
  }

  SearchResult Run() {
    Setting setting(knobs_.size(), 0);
    Combine(0, &setting);
    if (!result_.found) {
      result_.why_not =
          last_problem_.empty() ? "every setting tried lost characters" : last_problem_;
    }
    return result_;
  }

 private:
  // Every combination of the plain knobs' values; at the searched knob, the search.
  void Combine(std::size_t k, Setting* setting) {
    if (k == knobs_.size()) {
      if (searched_ < 0) {
        Consider(*setting, Try(*setting));
      } else {
        SearchKnob(setting);
      }
      return;
    }
    if (static_cast<int>(k) == searched_) {
      Combine(k + 1, setting);
      return;
    }
    for (int value : knobs_[k].values) {
      (*setting)[k] = value;
      Combine(k + 1, setting);
    }
  }

  // The first value not known to lose: galloping from the fastest end (0, 1, 3, 7, ... and
  // the safest), then halving the gap to the last loss. A probe stopped as too slow counts as
  // "not lost" there, so the gap closes on the first value that does not lose; it wins only
  // if it was lossless.
  void SearchKnob(Setting* setting) {
    const std::vector<int>& values = knobs_[searched_].values;
    if (values.empty()) return;
    auto at = [&](std::size_t i) {
      (*setting)[searched_] = values[i];
      return Try(*setting);
    };
    auto lost = [](const Probe& p) { return !p.lossless && !p.too_slow; };
    std::ptrdiff_t lo = -1;  // the last index known to lose
    std::size_t hi = 0;      // the first index not known to lose
    std::size_t step = 1;
    for (std::size_t i = 0;; i = std::min(i + step, values.size() - 1), step *= 2) {
      Probe p = at(i);
      if (!p.problem.empty()) return;  // the sender cannot run: no point going on
      if (!lost(p)) {
        hi = i;
        break;
      }
      lo = static_cast<std::ptrdiff_t>(i);
      if (i == values.size() - 1) return;
    }
    while (static_cast<std::ptrdiff_t>(hi) - lo > 1) {
      std::size_t mid = static_cast<std::size_t>(lo + (static_cast<std::ptrdiff_t>(hi) - lo) / 2);
      Probe p = at(mid);
      if (!p.problem.empty()) return;
      if (lost(p)) {
        lo = static_cast<std::ptrdiff_t>(mid);
      } else {
        hi = mid;
      }
    }
    Probe first = at(hi);
    Consider(*setting, first);
  }

  Probe Try(const Setting& setting) {
    auto known = tried_.find(setting);
    if (known != tried_.end()) return known->second;
    Probe p = probe_(setting, result_.found ? result_.seconds : 0);
    ++result_.probes;
    if (!p.problem.empty()) last_problem_ = p.problem;
    tried_[setting] = p;
    return p;
  }

  void Consider(const Setting& setting, const Probe& p) {
    if (!p.lossless) return;
    if (!result_.found || p.seconds < result_.seconds) {
      result_.found = true;
      result_.setting = setting;
      result_.seconds = p.seconds;
    }
  }

  const std::vector<Knob>& knobs_;
  const ProbeFn& probe_;
  int searched_ = -1;
  std::map<Setting, Probe> tried_;
  std::string last_problem_;
  SearchResult result_;
};

}  // namespace

SearchResult FindFastestLossless(const std::vector<Knob>& knobs, const ProbeFn& probe) {
  return Search(knobs, probe).Run();
}

bool SaferSetting(const std::vector<Knob>& knobs, Setting* setting) {
  for (std::size_t k = 0; k < knobs.size(); ++k) {
    if (!knobs[k].search) continue;
    const std::vector<int>& values = knobs[k].values;
    auto it = std::find(values.begin(), values.end(), (*setting)[k]);
    if (it == values.end() || it + 1 == values.end()) return false;
    (*setting)[k] = *(it + 1);
    return true;
  }
  return false;
}

std::string DescribeSetting(const std::vector<Knob>& knobs, const Setting& setting) {
  std::string text;
  for (std::size_t k = 0; k < knobs.size() && k < setting.size(); ++k) {
    if (!text.empty()) text += " ";
    text += knobs[k].name + " " + std::to_string(setting[k]);
    if (!knobs[k].unit.empty()) text += " " + knobs[k].unit;
  }
  return text;
}

}  // namespace bench
