// interval_stats.h - pacing figures from the arrival times of the bytes of an upload.
//
// A read that returned k bytes stands for k arrivals at the same moment: the first one's
// interval runs from the previous read, the other k-1 are 0. The mean period is the span from
// the first to the last byte over the count of intervals; jitter is p99 minus the median of
// the intervals, nearest rank.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pty_receiver.h"

namespace bench {

// Intervals between consecutive bytes, in milliseconds (n bytes give n-1 of them).
std::vector<double> IntervalsMs(std::span<const Arrival> arrivals);

// Nearest-rank percentile (0..100) of a sorted, non-empty list.
double Percentile(std::span<const double> sorted, double percent);

struct PacingFigures {
  std::uint64_t intervals = 0;
  double span_ms = 0;
  double period_ms = 0;  // span / intervals
  double median_ms = 0;
  double p99_ms = 0;
};

// Figures over several runs: spans and intervals pooled. Zero figures when no run had two bytes.
PacingFigures Summarize(const std::vector<std::vector<Arrival>>& runs);

}  // namespace bench
