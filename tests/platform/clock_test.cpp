// The system clock's reading of this thread's CPU time and of its wait for a CPU, from the
// kernel's schedstat: what the writer's share busy stands on.
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kombalt::platform {
namespace {

void spinFor(std::chrono::milliseconds d) {
  const auto end = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < end) {
  }
}

TEST(SystemClock, TheThreadsCpuAndItsWaitForOne) {
  // This thread and a spinner on one CPU: each waits for the other, and schedstat says so.
  cpu_set_t before, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) GTEST_SKIP() << "no CPU affinity here";
  SystemClock clock;
  const CpuUse a = clock.threadCpu();
  std::thread other(spinFor, std::chrono::milliseconds(300));  // on the same CPU: inherited
  spinFor(std::chrono::milliseconds(300));
  other.join();
  const CpuUse b = clock.threadCpu();
  sched_setaffinity(0, sizeof before, &before);
  if (!a.known) GTEST_SKIP() << "no schedstat here";
  ASSERT_TRUE(b.known);
  // However busy the machine, each spinner gets some of the CPU and waits for the other.
  EXPECT_GT(b.cpuNanos - a.cpuNanos, 1'000'000u);
  EXPECT_GT(b.waitNanos - a.waitNanos, 1'000'000u) << "two spinners on one CPU: a wait";
  EXPECT_GT(b.atMicros, a.atMicros);
}

}  // namespace
}  // namespace kombalt::platform
