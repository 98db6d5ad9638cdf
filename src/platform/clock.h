// The machine's clocks: the BIOS tick count, a monotonic microsecond clock for measurements, and
// the local date and time. The system clock is real; the manual one is set by tests.
#pragma once

#include <cstdint>

namespace kombalt::platform {

constexpr uint32_t kTicksPerDay = 1573040;

struct DateTime {
  uint16_t year;
  uint8_t month, day, hour, minute, second, hundredths;
};

// The steady clock of the system in microseconds, for measurements and input deadlines.
uint64_t steadyMicros();

// What the calling thread has spent so far: its time on a CPU and its time runnable but waiting
// for one, in nanoseconds; not known where the system does not say.
struct CpuUse {
  bool known = false;
  uint64_t cpuNanos = 0, waitNanos = 0;
  uint64_t atMicros = 0;  // when it was read, on the steady clock
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t ticksSinceMidnight() = 0;
  virtual uint64_t monotonicMicros() = 0;
  virtual DateTime now() = 0;
  // Lets `micros` pass; a clock of tests moves on instead (or not at all).
  virtual void sleepMicros(uint64_t) {}
  virtual CpuUse threadCpu() { return {}; }
};

class SystemClock final : public Clock {
 public:
  uint32_t ticksSinceMidnight() override;
  uint64_t monotonicMicros() override;
  DateTime now() override;
  void sleepMicros(uint64_t micros) override;
  // From the thread's schedstat in /proc, kept open: a read is one system call.
  CpuUse threadCpu() override;
};

// Time stands still unless a test moves it. `ticksPerRead` or `microsPerRead` let it run on by
// itself a little at every reading of the tick count, so a pause ends as on a real machine.
class ManualClock final : public Clock {
 public:
  static constexpr uint32_t kMicrosPerTick = 54925;  // 86400 s / 1573040
  uint32_t ticks = 0;
  uint32_t ticksPerRead = 0;
  uint32_t microsPerRead = 0;
  uint32_t partial = 0;  // microseconds towards the next tick
  uint64_t micros = 0;
  DateTime date{2026, 12, 20, 12, 34, 56, 78};

  uint32_t ticksSinceMidnight() override;
  uint64_t monotonicMicros() override { return micros; }
  DateTime now() override { return date; }
  void sleepMicros(uint64_t us) override { micros += us; }
};

}  // namespace kombalt::platform
