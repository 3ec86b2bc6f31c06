// interval_stats.cpp - mean period and jitter of byte arrivals, pooled over runs.
//
// Intervals are expanded per byte from the reads, sorted once for the percentiles; nothing
// here looks at the clock.
#include "interval_stats.h"

#include <algorithm>
#include <cmath>

namespace bench {

std::vector<double> IntervalsMs(std::span<const Arrival> arrivals) {
  std::vector<double> out;
  bool first = true;
  std::int64_t previous = 0;
  for (const Arrival& a : arrivals) {
    if (a.count == 0) continue;
    if (!first) out.push_back((a.ns - previous) / 1e6);
    for (std::uint32_t i = 1; i < a.count; ++i) out.push_back(0.0);
    previous = a.ns;
    first = false;
  }
  return out;
}

double Percentile(std::span<const double> sorted, double percent) {
  if (sorted.empty()) return 0;
  double rank = std::ceil(percent / 100.0 * static_cast<double>(sorted.size()));
  std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return sorted[std::min(index, sorted.size() - 1)];
}

PacingFigures Summarize(const std::vector<std::vector<Arrival>>& runs) {
  PacingFigures figures;
  std::vector<double> pooled;
  for (const std::vector<Arrival>& run : runs) {
    std::vector<double> intervals = IntervalsMs(run);
    if (intervals.empty()) continue;
    figures.span_ms += (run.back().ns - run.front().ns) / 1e6;
    figures.intervals += intervals.size();
    pooled.insert(pooled.end(), intervals.begin(), intervals.end());
  }
  if (pooled.empty()) return figures;
  std::sort(pooled.begin(), pooled.end());
  figures.period_ms = figures.span_ms / static_cast<double>(figures.intervals);
  figures.median_ms = Percentile(pooled, 50);
  figures.p99_ms = Percentile(pooled, 99);
  return figures;
}

}  // namespace bench
