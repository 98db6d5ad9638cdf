// The PC's code page, CP932: which bytes start a double-byte character, and the bytes of a
// Unicode character, for text that comes from outside the machine (the keyboard, the comment).
#pragma once

#include <cstdint>

namespace kombalt::platform {

// A byte that may start a CP932 double-byte character (81h-9Fh, E0h-FCh).
inline bool isCp932Lead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The CP932 bytes of a Unicode character (one byte in the low half, or lead << 8 | trail),
// or 0 when it has no CP932 form. Where CP932 has two forms of a character (the NEC and IBM
// extensions), the lower one.
uint16_t cp932FromUnicode(uint32_t codepoint);

}  // namespace kombalt::platform
