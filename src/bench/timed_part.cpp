#include "bench/timed_part.h"

#include <algorithm>

namespace kombalt {

uint64_t medianMicros(const uint64_t* micros, int n) {
  if (n <= 0) return 0;
  uint64_t sorted[kMaxRepeat];
  std::copy(micros, micros + n, sorted);
  std::sort(sorted, sorted + n);
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

}  // namespace kombalt
