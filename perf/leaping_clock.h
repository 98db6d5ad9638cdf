// The clock of the whole-run programs: real microseconds for the stamps, and a tick count that
// leaps at every reading, so that the menu's pauses end at once.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kombalt::perf {

class LeapingClock final : public platform::Clock {
 public:
  uint32_t ticksSinceMidnight() override { return ticks_ += 100; }
  uint64_t monotonicMicros() override { return platform::steadyMicros(); }
  platform::DateTime now() override { return platform::SystemClock().now(); }

 private:
  uint32_t ticks_ = 0;
};

// Every reading leaps, the stamps' microseconds too, and the date stands still: a scripted run on
// it sends the same bytes every time, so that two builds' streams can be compared byte for byte.
class FixedClock final : public platform::Clock {
 public:
  uint32_t ticksSinceMidnight() override { return ticks_ += 100; }
  uint64_t monotonicMicros() override { return micros_ += 1000; }
  platform::DateTime now() override { return platform::DateTime{2026, 12, 20, 12, 0, 0, 0}; }

 private:
  uint32_t ticks_ = 0;
  uint64_t micros_ = 0;
};

}  // namespace kombalt::perf
