// The BIOS data area (segment 0040h) of the current machine, read by offset, and the DOS date and
// time. The tick count at 006Ch is read a 16-bit word at a time, as a real program must.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kombalt::platform {

namespace bda {
constexpr uint16_t kVideoMode = 0x49, kColumns = 0x4A, kTicksLow = 0x6C, kTicksHigh = 0x6E;
constexpr uint16_t kRowsLessOne = 0x84, kCharHeight = 0x85;
}  // namespace bda

uint8_t bdaReadByte(uint16_t offset);
uint16_t bdaReadWord(uint16_t offset);

DateTime dosDateTime();             // interrupt 21h AH=2Ah and AH=2Ch
uint64_t monotonicMicros();         // the measurement clock
CpuUse threadCpu();                 // what this thread has spent, by the measurement clock
void sleepMicros(uint64_t micros);  // the measurement clock lets them pass

}  // namespace kombalt::platform
