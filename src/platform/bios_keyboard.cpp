#include "platform/bios_keyboard.h"

#include "platform/machine.h"

namespace kombalt::platform {
namespace {

constexpr int64_t kMicrosPerTick = 54926;  // 86400 s / 1573040, rounded up

uint32_t ticksNow(Machine& m) {
  return m.clock ? m.clock->ticksSinceMidnight() : 0;
}

void pump(Machine& m) {
  if (m.keySource) m.keySource->pump(m.keys, ticksNow(m));
}

KeyStroke next(Machine& m) {
  keyboardWait(ticksNow(m), kWaitForever);
  return *m.keys.pop();
}

}  // namespace

std::optional<KeyStroke> keyboardStatus() {
  Machine& m = currentMachine();
  pump(m);
  return m.keys.peek();
}

KeyStroke keyboardRead() {
  return next(currentMachine());
}

uint8_t dosDirectInput() {
  return next(currentMachine()).ch;
}

bool keyboardWait(uint32_t start, uint32_t ticks) {
  Machine& m = currentMachine();
  for (;;) {
    pump(m);
    if (m.keys.peek()) return true;
    const uint32_t now = ticksNow(m);
    // The count goes back to 0 at midnight; the time passed still counts.
    const uint32_t elapsed = now >= start ? now - start : now + kTicksPerDay - start;
    if (ticks != kWaitForever && elapsed >= ticks) return false;
    const int64_t timeout = ticks == kWaitForever ? -1 : int64_t(ticks - elapsed) * kMicrosPerTick;
    if (m.keySource) m.keySource->wait(m.keys, now, timeout);
  }
}

}  // namespace kombalt::platform
