#include "platform/bios_data.h"

#include "platform/machine.h"

namespace kombalt::platform {
namespace {

uint32_t ticks(Machine& m) {
  return m.clock ? m.clock->ticksSinceMidnight() : 0;
}

}  // namespace

uint8_t bdaReadByte(uint16_t offset) {
  Machine& m = currentMachine();
  switch (offset) {
    case bda::kVideoMode:
      return m.videoMode;
    case bda::kColumns:
      return uint8_t(m.columns);
    case bda::kColumns + 1:
      return uint8_t(m.columns >> 8);
    case bda::kRowsLessOne:
      return uint8_t(m.rows - 1);
    case bda::kCharHeight:
      return m.charHeight;
    case bda::kTicksLow:
      return uint8_t(ticks(m));
    case bda::kTicksLow + 1:
      return uint8_t(ticks(m) >> 8);
    case bda::kTicksHigh:
      return uint8_t(ticks(m) >> 16);
    case bda::kTicksHigh + 1:
      return uint8_t(ticks(m) >> 24);
    default:
      return 0;
  }
}

uint16_t bdaReadWord(uint16_t offset) {
  Machine& m = currentMachine();
  switch (offset) {
    case bda::kTicksLow:
      return uint16_t(ticks(m));
    case bda::kTicksHigh:
      return uint16_t(ticks(m) >> 16);
    default:
      return uint16_t(bdaReadByte(offset) | bdaReadByte(uint16_t(offset + 1)) << 8);
  }
}

DateTime dosDateTime() {
  Machine& m = currentMachine();
  return m.clock ? m.clock->now() : DateTime{1980, 1, 1, 0, 0, 0, 0};
}

void sleepMicros(uint64_t micros) {
  Machine& m = currentMachine();
  if (m.clock) m.clock->sleepMicros(micros);
}

uint64_t monotonicMicros() {
  Machine& m = currentMachine();
  return m.clock ? m.clock->monotonicMicros() : 0;
}

CpuUse threadCpu() {
  Machine& m = currentMachine();
  return m.clock ? m.clock->threadCpu() : CpuUse{};
}

}  // namespace kombalt::platform
