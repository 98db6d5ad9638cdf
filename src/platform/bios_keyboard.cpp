#include "platform/bios_keyboard.h"

#include "platform/machine.h"

namespace kombalt::platform {
namespace {

void pump(Machine& m, bool idle) {
  if (m.keySource) m.keySource->pump(m.keys, m.clock ? m.clock->ticksSinceMidnight() : 0, idle);
}

KeyStroke next(Machine& m) {
  pump(m, false);
  while (!m.keys.peek()) pump(m, true);
  return *m.keys.pop();
}

}  // namespace

std::optional<KeyStroke> keyboardStatus() {
  Machine& m = currentMachine();
  pump(m, false);
  if (auto k = m.keys.peek()) return k;
  pump(m, true);
  return m.keys.peek();
}

KeyStroke keyboardRead() {
  return next(currentMachine());
}

uint8_t dosDirectInput() {
  return next(currentMachine()).ch;
}

}  // namespace kombalt::platform
