#include "screen/keyboard_clock.h"

#include <cstdarg>
#include <cstdio>

#include "platform/bios_data.h"
#include "platform/bios_keyboard.h"
#include "platform/video.h"
#include "screen/bios_text.h"

namespace kombalt {
namespace {

KeyCode mapEditingKey(uint8_t scanCode) {
  switch (scanCode) {
    case 0x47:
      return 0x01;  // Home
    case 0x48:
      return 0x05;  // Up
    case 0x4B:
      return 0x13;  // Left
    case 0x4D:
      return 0x04;  // Right
    case 0x4F:
      return 0x06;  // End
    case 0x50:
      return 0x18;  // Down
    case 0x52:
      return 0x16;  // Insert
    case 0x53:
      return 0x07;  // Delete
    case 0x77:
      return 0x19;  // Ctrl+Home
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
  auto waiting = platform::keyboardStatus();
  while (!waiting) waiting = platform::keyboardStatus();
  if (isCharacterKey(*waiting)) return platform::dosDirectInput();
  return KeyCode(0xFF00 | platform::keyboardRead().scan);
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

TickCount stampTicks() {
  platform::videoWaitUntilShown();
  return readTicks();
}

uint64_t stampMicros() {
  platform::videoWaitUntilShown();
  return platform::monotonicMicros();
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
