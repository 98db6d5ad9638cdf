// How the bytes of a VRAM row look on a Unicode terminal: CP932 double-byte pairs as full-width
// glyphs, the DOS/V line-drawing bytes, CP437 glyphs for the other control bytes, half-width
// katakana, and a placeholder for anything undefined. The tables are built once, on first use,
// from the CP932 data compiled into the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/code_page.h"
#include "platform/cp932_table.h"

namespace kombalt::terminal {

enum class GlyphWidth : uint8_t {
  Narrow,     // one column everywhere
  Wide,       // two columns everywhere
  Ambiguous,  // one column, or two on a terminal set for CJK widths
};

struct Glyph {
  char utf8[4];
  uint8_t length;  // 0: no glyph
  GlyphWidth width;
  std::string_view text() const { return {utf8, length}; }
};

struct GlyphTables {
  Glyph single[256];        // a byte shown on its own
  Glyph narrowSingle[256];  // the same, with one-column stand-ins for the ambiguous ones
  int8_t leadIndex[256];    // -1: no lead byte
  uint8_t trailIndex[256];  // kNoTrail: no trail byte
  Glyph pairs[platform::kCp932LeadCount][platform::kCp932TrailCount];
  // The same by the two bytes as they stand, lead << 8 | trail, packed for the renderer's hot path
  // into one word: the UTF-8 bytes in the low 32 bits, the length in bits 32-39 (0 for any pair
  // that is none), 1 in bit 40 for an ambiguous glyph.
  uint64_t pairCode[65536];
  // For the commonest of them, a pair two columns wide everywhere whose UTF-8 takes three bytes:
  // those bytes (the fourth 0), by the same index; 0 for every other.
  uint32_t widePair[65536];
  static constexpr uint64_t kAmbiguousCode = uint64_t(1) << 40;
  static constexpr uint8_t kNoTrail = 0xFF;
};

const GlyphTables& glyphTables();

// The glyph of the pair, or nullptr when lead and trail do not form a defined character.
inline const Glyph* cp932PairGlyph(const GlyphTables& t, uint8_t lead, uint8_t trail) {
  const int li = t.leadIndex[lead];
  const uint8_t ti = t.trailIndex[trail];
  if (li < 0 || ti == GlyphTables::kNoTrail) return nullptr;
  const Glyph& g = t.pairs[li][ti];
  return g.length ? &g : nullptr;
}
inline const Glyph* cp932PairGlyph(uint8_t lead, uint8_t trail) {
  return cp932PairGlyph(glyphTables(), lead, trail);
}
// The glyph of a byte shown on its own (a lead byte here has no valid trail).
inline const Glyph& singleByteGlyph(uint8_t b) {
  return glyphTables().single[b];
}
// For a terminal with wide ambiguous glyphs: a one-column stand-in for a single-cell glyph.
inline const Glyph& narrowSingleByteGlyph(uint8_t b) {
  return glyphTables().narrowSingle[b];
}
// Appends the UTF-8 form of a codepoint; false for a value that is no Unicode scalar.
bool appendUtf8(uint32_t codepoint, char* out, uint8_t& length);

}  // namespace kombalt::terminal
