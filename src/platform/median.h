// The median of durations, defined once for every layer: the timed parts' figures and the
// barrier's round trip alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kombalt {

// The middle one of n durations; for an even n the mean of the two middle ones, rounded down;
// 0 for none.
inline uint64_t medianMicros(const uint64_t* micros, int n) {
  if (n <= 0) return 0;
  std::vector<uint64_t> sorted(micros, micros + n);
  std::sort(sorted.begin(), sorted.end());
  return n % 2 ? sorted[size_t(n / 2)] : (sorted[size_t(n / 2 - 1)] + sorted[size_t(n / 2)]) / 2;
}

}  // namespace kombalt
