#include "platform/outside_text.h"

#include <cstdint>

namespace kombalt {
namespace {

constexpr char kReplacement[] = "\xef\xbf\xbd";  // U+FFFD

// The length of the valid UTF-8 character at text[i], or 0 for an invalid byte.
size_t characterLength(std::string_view text, size_t i, uint32_t& codepoint) {
  const auto b = uint8_t(text[i]);
  if (b < 0x80) return codepoint = b, 1;
  const size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                   : b >= 0xE0 && b <= 0xEF ? 3
                   : b >= 0xF0 && b <= 0xF4 ? 4
                                            : 0;
  if (n == 0 || i + n > text.size()) return 0;
  codepoint = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) {
    const auto c = uint8_t(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    codepoint = codepoint << 6 | (c & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are no valid UTF-8.
  const uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (codepoint < least || (codepoint >= 0xD800 && codepoint <= 0xDFFF) || codepoint > 0x10FFFF)
    return 0;
  return n;
}

}  // namespace

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t n = characterLength(text, i, cp);
    const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
    if (n == 0 || control)
      out += kReplacement;
    else
      out.append(text, i, n);
    i += n ? n : 1;
  }
  return out;
}

}  // namespace kombalt
