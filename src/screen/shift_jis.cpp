#include "screen/shift_jis.h"

#include <cstdint>

#include "platform/code_page.h"

namespace kombalt {
namespace {

// The code point starting at s[i] and its length; length 0 for no valid UTF-8.
uint32_t decodeUtf8(std::string_view s, size_t i, size_t& length) {
  const auto b = uint8_t(s[i]);
  length = b < 0x80                  ? 1
           : (b >= 0xC2 && b < 0xE0) ? 2
           : (b >= 0xE0 && b < 0xF0) ? 3
           : (b >= 0xF0 && b < 0xF5) ? 4
                                     : 0;
  if (length == 0 || i + length > s.size()) return length = 0, 0;
  uint32_t cp = length == 1 ? b : b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto c = uint8_t(s[i + k]);
    if ((c & 0xC0) != 0x80) return length = 0, 0;
    cp = cp << 6 | (c & 0x3F);
  }
  static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || (cp >= 0xD800 && cp <= 0xDFFF)) return length = 0, 0;
  return cp;
}

}  // namespace

std::string shiftJisFromUtf8(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    size_t length = 0;
    const uint32_t cp = decodeUtf8(utf8, i, length);
    const uint16_t sjis = length ? platform::cp932FromUnicode(cp) : 0;
    if (sjis > 0xFF) out += char(sjis >> 8);
    out += length && (sjis || cp == 0) ? char(sjis & 0xFF) : '?';
    i += length ? length : 1;
  }
  return out;
}

bool isShiftJisLead(uint8_t b) {
  return platform::isCp932Lead(b);
}

}  // namespace kombalt
