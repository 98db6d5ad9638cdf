// The value types shared by every subsystem.
#pragma once

#include <cstdint>

#include "platform/cell.h"

namespace kombalt {

using TextAttr = uint8_t;    // background high nibble, foreground low nibble
using KeyCode = uint16_t;    // a byte, a mapped editing key, or FF00h | scan code
using TickCount = uint32_t;  // BIOS timer ticks since midnight, 55 ms each

// Glyph bytes of the DOS/V text font.
namespace glyph {
constexpr uint8_t kTopLeft = 0x01, kTopRight = 0x02, kBottomLeft = 0x03, kBottomRight = 0x04;
constexpr uint8_t kVertical = 0x05, kHorizontal = 0x06, kEndOfLine = 0x1B, kBlank = 0x20;
}  // namespace glyph

// Key codes as readKey and waitKey give them. readKey maps the editing keys to the Ctrl+letter
// codes of Japanese editors; waitKey gives extended keys as FF00h | scan code.
namespace key {
constexpr KeyCode kHome = 0x01;       // Ctrl+A
constexpr KeyCode kRight = 0x04;      // Ctrl+D
constexpr KeyCode kUp = 0x05;         // Ctrl+E
constexpr KeyCode kEnd = 0x06;        // Ctrl+F
constexpr KeyCode kDelete = 0x07;     // Ctrl+G
constexpr KeyCode kBackspace = 0x08;  // Ctrl+H
constexpr KeyCode kTab = 0x09;
constexpr KeyCode kEnter = 0x0D;
constexpr KeyCode kLeft = 0x13;       // Ctrl+S
constexpr KeyCode kInsert = 0x16;     // Ctrl+V
constexpr KeyCode kDown = 0x18;       // Ctrl+X
constexpr KeyCode kClearLine = 0x19;  // Ctrl+Y, and Ctrl+Home
constexpr KeyCode kEscape = 0x1B;
constexpr KeyCode kDel = 0x7F;
constexpr KeyCode kExtended = 0xFF00;  // | scan code, from waitKey
constexpr KeyCode kExtendedLeft = kExtended | 0x4B, kExtendedRight = kExtended | 0x4D;
}  // namespace key

}  // namespace kombalt
