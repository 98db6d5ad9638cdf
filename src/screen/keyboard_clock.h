// Keyboard reads, the tick clock and the formatted write at the cursor.
#pragma once

#include <cstdint>

#include "screen/types.h"

namespace kombalt {

// The BIOS tick count goes back to 0 at midnight, after this many ticks.
constexpr TickCount kTicksPerDay = 1573040;

// Never waits: 0 when no key is waiting; editing keys are mapped to Ctrl+letter codes and every
// other extended key reads as 0 (and is consumed).
KeyCode readKey();
// Waits for a key: a byte, or FF00h | scan code for an extended key.
KeyCode waitKey();
// Waits, without spinning, until a key is waiting (true, the key stays) or the tick count has run
// `ticks` past `start` (false), across midnight too; kForever waits for a key only.
constexpr TickCount kForever = 0xFFFFFFFF;
bool waitForKey(TickCount start, TickCount ticks);
TickCount readTicks();
// The measurement stamp: the microsecond clock, read once the screen shows everything drawn
// before the call (or, where the terminal did not answer, when the output was drained).
uint64_t stampMicros();
// What the program's thread has spent so far: its time on a CPU and waiting on a run queue for
// one (nanoseconds), read when (microseconds); not known where the system does not say.
struct ThreadTime {
  bool known;
  uint64_t cpuNanos, waitNanos, atMicros;
};
ThreadTime threadTime();
// Sends what was drawn, then nothing for `ms` milliseconds: the terminal's last frame of what
// came before falls within them.
void settleScreen(int ms);
// Formats into 128 bytes (a longer text is cut to 127) and writes it at the cursor.
void cursorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kombalt
