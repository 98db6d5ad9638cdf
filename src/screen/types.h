// The value types shared by every subsystem.
#pragma once

#include <cstdint>

namespace kombalt {

using Cell = uint16_t;       // character byte low, attribute byte high
using TextAttr = uint8_t;    // background high nibble, foreground low nibble
using KeyCode = uint16_t;    // a byte, a mapped editing key, or FF00h | scan code
using TickCount = uint32_t;  // BIOS timer ticks since midnight, 55 ms each

// Glyph bytes of the DOS/V text font.
namespace glyph {
constexpr uint8_t kTopLeft = 0x01, kTopRight = 0x02, kBottomLeft = 0x03, kBottomRight = 0x04;
constexpr uint8_t kVertical = 0x05, kHorizontal = 0x06, kEndOfLine = 0x1B, kBlank = 0x20;
}  // namespace glyph

}  // namespace kombalt
