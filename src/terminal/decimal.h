// Decimal digits of a number into a byte buffer, without allocating, so that the signal handlers
// may use it as well as the renderer.
#pragma once

#include <cstddef>

namespace kombalt::terminal {

// Writes the digits of v (0 or more) at out and returns how many; at most 10.
inline size_t formatDecimal(char* out, unsigned v) {
  char digits[10];
  size_t n = 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

}  // namespace kombalt::terminal
