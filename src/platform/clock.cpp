#include "platform/clock.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace kombalt::platform {

uint32_t SystemClock::ticksSinceMidnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  const uint64_t usec =
      (uint64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000000ull +
      uint64_t(ts.tv_nsec / 1000);
  // 1573040 ticks in 86400 s.
  const uint64_t ticks = usec * kTicksPerDay / 86400000000ull;
  return uint32_t(ticks % kTicksPerDay);
}

uint64_t steadyMicros() {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t SystemClock::monotonicMicros() {
  return steadyMicros();
}

// The whole time, whatever signals come meanwhile.
void SystemClock::sleepMicros(uint64_t micros) {
  const uint64_t end = steadyMicros() + micros;
  for (uint64_t now; (now = steadyMicros()) < end;) {
    const uint64_t left = end - now;
    timespec ts{time_t(left / 1000000), long(left % 1000000) * 1000};
    nanosleep(&ts, nullptr);
  }
}

CpuUse SystemClock::threadCpu() {
  static const int fd = [] {
    const std::string path = "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) +
                             "/schedstat";
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }();
  char text[96];
  const ssize_t n = fd < 0 ? -1 : pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  text[n] = '\0';
  char* end = nullptr;
  const uint64_t cpu = strtoull(text, &end, 10);  // "CPU-NS WAIT-NS TIMESLICES"
  const uint64_t wait = strtoull(end, &end, 10);
  return {true, cpu, wait, steadyMicros()};
}

DateTime SystemClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return DateTime{uint16_t(local.tm_year + 1900), uint8_t(local.tm_mon + 1), uint8_t(local.tm_mday),
                  uint8_t(local.tm_hour),         uint8_t(local.tm_min),     uint8_t(local.tm_sec),
                  uint8_t(ts.tv_nsec / 10000000)};
}

uint32_t ManualClock::ticksSinceMidnight() {
  const uint32_t t = ticks;
  partial += microsPerRead;
  micros += microsPerRead;
  const uint32_t carried = partial / kMicrosPerTick;
  partial %= kMicrosPerTick;
  ticks = (ticks + ticksPerRead + carried) % kTicksPerDay;
  return t;
}

}  // namespace kombalt::platform
