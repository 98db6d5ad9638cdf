// How the bytes of a VRAM row look on a Unicode terminal: CP932 double-byte pairs as full-width
// glyphs, the DOS/V line-drawing bytes, CP437 glyphs for the other control bytes, half-width
// katakana, and a placeholder for anything undefined. Tables are built once, on first use.
#pragma once

#include <cstdint>
#include <string_view>

namespace kombalt::platform {

enum class GlyphWidth : uint8_t {
  Narrow,     // one column everywhere
  Wide,       // two columns everywhere
  Ambiguous,  // one column, or two on a terminal set for CJK widths
};

struct Glyph {
  char utf8[4];
  uint8_t length;
  GlyphWidth width;
  std::string_view text() const { return {utf8, length}; }
};

// A byte that may start a CP932 double-byte character (81h-9Fh, E0h-FCh).
inline bool isCp932Lead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The glyph of the pair, or nullptr when lead and trail do not form a defined character.
const Glyph* cp932PairGlyph(uint8_t lead, uint8_t trail);
// The glyph of a byte shown on its own (a lead byte here has no valid trail).
const Glyph& singleByteGlyph(uint8_t b);
// For a terminal with wide ambiguous glyphs: a one-column stand-in for a single-cell glyph.
const Glyph& narrowSingleByteGlyph(uint8_t b);
// The CP932 bytes of a Unicode character (one byte in the low half, or lead << 8 | trail),
// or 0 when it has no CP932 form.
uint16_t cp932FromUnicode(uint32_t codepoint);
// Whether the CP932 conversion table could be built (glibc's iconv "CP932").
bool cp932TableAvailable();

// Appends the UTF-8 form of a codepoint; false for a value that is no Unicode scalar.
bool appendUtf8(uint32_t codepoint, char* out, uint8_t& length);

}  // namespace kombalt::platform
