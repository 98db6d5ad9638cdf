#include "terminal/glyphs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace kombalt::terminal {
namespace {

// DOS/V draws 01h-06h as line drawing and 1Bh as a left arrow; the rest of the control bytes and
// 7Fh are the CP437 glyphs.
constexpr uint32_t kLowGlyphs[32] = {
    0x0020, 0x250C, 0x2510, 0x2514, 0x2518, 0x2502, 0x2500, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};
constexpr uint32_t kDelGlyph = 0x2302;  // ⌂
constexpr uint32_t kPlaceholder = '?';
constexpr uint32_t kWidePlaceholder = 0x3013;  // 〓, the customary mark for an unknown kanji

// One-column stand-ins for the same bytes where the terminal draws ambiguous glyphs wide.
constexpr char kNarrowLow[33] = " ++++|-*#o#mfdd*><|!PS-|^v><L-^v";

Glyph makeGlyph(uint32_t cp, GlyphWidth width) {
  Glyph g{};
  appendUtf8(cp, g.utf8, g.length);
  g.width = width;
  return g;
}

bool isAmbiguousPair(uint16_t sjis) {
  return std::binary_search(std::begin(platform::kCp932Ambiguous),
                            std::end(platform::kCp932Ambiguous), sjis);
}

void buildSingles(GlyphTables& g) {
  for (int b = 0; b < 256; ++b) {
    uint32_t cp = kPlaceholder;
    GlyphWidth w = GlyphWidth::Narrow;
    if (b < 0x20) {
      cp = kLowGlyphs[b];
      w = b == 0 ? GlyphWidth::Narrow : GlyphWidth::Ambiguous;
    } else if (b < 0x7F) {
      cp = uint32_t(b);
    } else if (b == 0x7F) {
      cp = kDelGlyph;
    } else if (b >= 0xA1 && b <= 0xDF) {
      cp = 0xFF61 + uint32_t(b - 0xA1);  // half-width katakana
    }
    g.single[b] = makeGlyph(cp, w);
    g.narrowSingle[b] =
        b < 0x20 ? makeGlyph(uint32_t(uint8_t(kNarrowLow[b])), GlyphWidth::Narrow) : g.single[b];
    g.leadIndex[b] =
        int8_t(platform::isCp932Lead(uint8_t(b)) ? platform::cp932LeadIndex(uint8_t(b)) : -1);
    g.trailIndex[b] = (b >= 0x40 && b <= 0xFC && b != 0x7F)
                          ? uint8_t(platform::cp932TrailIndex(uint8_t(b)))
                          : GlyphTables::kNoTrail;
  }
}

void buildPairs(GlyphTables& t) {
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!platform::isCp932Lead(uint8_t(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const int li = platform::cp932LeadIndex(uint8_t(lead)),
                ti = platform::cp932TrailIndex(uint8_t(trail));
      const uint32_t cp = platform::kCp932Pairs[li][ti];
      if (cp == 0) continue;
      const uint16_t sjis = uint16_t(lead << 8 | trail);
      const bool privateUse = cp >= 0xE000 && cp <= 0xF8FF;
      t.pairs[li][ti] = privateUse ? makeGlyph(kWidePlaceholder, GlyphWidth::Wide)
                                   : makeGlyph(cp, isAmbiguousPair(sjis) ? GlyphWidth::Ambiguous
                                                                         : GlyphWidth::Wide);
      const Glyph& g = t.pairs[li][ti];
      uint32_t bytes = 0;
      memcpy(&bytes, g.utf8, 4);
      t.pairCode[sjis] = bytes | uint64_t(g.length) << 32 |
                         (g.width == GlyphWidth::Ambiguous ? GlyphTables::kAmbiguousCode : 0);
      if (g.width == GlyphWidth::Wide && g.length == 3) t.widePair[sjis] = bytes;
    }
  }
}

}  // namespace

bool appendUtf8(uint32_t cp, char* out, uint8_t& length) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  if (cp < 0x80) {
    out[0] = char(cp);
    length = 1;
  } else if (cp < 0x800) {
    out[0] = char(0xC0 | cp >> 6);
    out[1] = char(0x80 | (cp & 0x3F));
    length = 2;
  } else if (cp < 0x10000) {
    out[0] = char(0xE0 | cp >> 12);
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    length = 3;
  } else {
    return false;  // CP932 has nothing beyond the BMP, and a glyph holds at most three bytes
  }
  return true;
}

const GlyphTables& glyphTables() {
  static const std::unique_ptr<GlyphTables> t = [] {
    auto built = std::make_unique<GlyphTables>();
    buildSingles(*built);
    buildPairs(*built);
    return built;
  }();
  return *t;
}

}  // namespace kombalt::terminal
