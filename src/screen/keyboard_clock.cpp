#include "screen/keyboard_clock.h"

#include <cstdarg>
#include <cstdio>

#include "platform/bios_data.h"
#include "platform/bios_keyboard.h"
#include "platform/video.h"
#include "screen/bios_text.h"

namespace kombalt {

static_assert(kTicksPerDay == platform::kTicksPerDay);

namespace {

KeyCode mapEditingKey(uint8_t scanCode) {
  namespace scan = platform::scan;
  switch (scanCode) {
    case scan::kHome:
      return key::kHome;
    case scan::kUp:
      return key::kUp;
    case scan::kLeft:
      return key::kLeft;
    case scan::kRight:
      return key::kRight;
    case scan::kEnd:
      return key::kEnd;
    case scan::kDown:
      return key::kDown;
    case scan::kInsert:
      return key::kInsert;
    case scan::kDelete:
      return key::kDelete;
    case scan::kCtrlHome:
      return key::kClearLine;
    default:
      return 0;
  }
}

bool isCharacterKey(const platform::KeyStroke& k) {
  return k.scan == 0 || k.ch != 0;
}

}  // namespace

KeyCode readKey() {
  const auto waiting = platform::keyboardStatus();
  if (!waiting) return 0;
  if (isCharacterKey(*waiting)) return platform::dosDirectInput();
  return mapEditingKey(platform::keyboardRead().scan);
}

KeyCode waitKey() {
  waitForKey(readTicks(), kForever);
  const auto waiting = platform::keyboardStatus();
  if (isCharacterKey(*waiting)) return platform::dosDirectInput();
  return KeyCode(key::kExtended | platform::keyboardRead().scan);
}

bool waitForKey(TickCount start, TickCount ticks) {
  static_assert(kForever == platform::kWaitForever);
  return platform::keyboardWait(start, ticks);
}

TickCount readTicks() {
  using namespace platform;
  // The timer may carry from the low into the high word between the two reads.
  uint16_t high = bdaReadWord(bda::kTicksHigh);
  for (;;) {
    const uint16_t low = bdaReadWord(bda::kTicksLow);
    const uint16_t again = bdaReadWord(bda::kTicksHigh);
    if (again == high) return TickCount(high) << 16 | low;
    high = again;
  }
}

void settleScreen(int ms) {
  if (ms <= 0) return;
  platform::videoShowNow();
  platform::sleepMicros(uint64_t(ms) * 1000);
}

ThreadTime threadTime() {
  const platform::CpuUse u = platform::threadCpu();
  return {u.known, u.cpuNanos, u.waitNanos, u.atMicros};
}

uint64_t stampMicros() {
  const uint64_t at = platform::videoWaitUntilShown();
  return at ? at : platform::monotonicMicros();
}

void cursorPrintf(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  putStringAtCursor(buffer);
}

}  // namespace kombalt
