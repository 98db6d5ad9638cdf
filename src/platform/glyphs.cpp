#include "platform/glyphs.h"

#include <iconv.h>
#include <locale.h>
#include <wchar.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kombalt::platform {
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

struct Tables {
  std::array<Glyph, 256> single{};
  std::array<Glyph, 256> narrowSingle{};
  // Indexed by (lead row) * 256 + trail; length 0 marks an undefined pair.
  std::vector<Glyph> pairs;
  std::unordered_map<uint32_t, uint16_t> fromUnicode;
  bool available = false;
};

int leadIndex(uint8_t lead) {
  return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

// The East Asian ambiguous characters of CP932 (Greek, Cyrillic, box drawing, arrows, ±, ...)
// are exactly those of its double-byte repertoire that a UTF-8 locale gives one column.
GlyphWidth pairWidth(uint32_t cp, locale_t utf8) {
  if (!utf8) return GlyphWidth::Wide;
  const locale_t previous = uselocale(utf8);
  const int columns = wcwidth(wchar_t(cp));
  uselocale(previous);
  return columns == 1 ? GlyphWidth::Ambiguous : GlyphWidth::Wide;
}

void buildSingles(Tables& t) {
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
    t.single[b] = makeGlyph(cp, w);
    t.narrowSingle[b] =
        b < 0x20 ? makeGlyph(uint32_t(uint8_t(kNarrowLow[b])), GlyphWidth::Narrow) : t.single[b];
    if (b < 0x80) t.fromUnicode.emplace(uint32_t(b), uint16_t(b));
    if (b >= 0xA1 && b <= 0xDF) t.fromUnicode.emplace(cp, uint16_t(b));
  }
}

void buildPairs(Tables& t) {
  t.pairs.assign(60 * 256, Glyph{});
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  if (cd == iconv_t(-1)) return;
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  t.available = true;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isCp932Lead(uint8_t(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char in[2] = {char(lead), char(trail)};
      uint8_t out[8];
      char* ip = in;
      char* op = reinterpret_cast<char*>(out);
      size_t il = 2, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || sizeof out - ol != 4) continue;
      const uint32_t cp = uint32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
      const bool privateUse = cp >= 0xE000 && cp <= 0xF8FF;
      t.pairs[leadIndex(uint8_t(lead)) * 256 + trail] =
          privateUse ? makeGlyph(kWidePlaceholder, GlyphWidth::Wide)
                     : makeGlyph(cp, pairWidth(cp, utf8));
      if (!privateUse) t.fromUnicode.emplace(cp, uint16_t(lead << 8 | trail));
    }
  }
  iconv_close(cd);
  if (utf8) freelocale(utf8);
}

const Tables& tables() {
  static const std::unique_ptr<Tables> t = [] {
    auto built = std::make_unique<Tables>();
    buildSingles(*built);
    buildPairs(*built);
    return built;
  }();
  return *t;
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

const Glyph* cp932PairGlyph(uint8_t lead, uint8_t trail) {
  if (!isCp932Lead(lead) || trail < 0x40 || trail > 0xFC || trail == 0x7F) return nullptr;
  const Glyph& g = tables().pairs[leadIndex(lead) * 256 + trail];
  return g.length ? &g : nullptr;
}

const Glyph& singleByteGlyph(uint8_t b) {
  return tables().single[b];
}
const Glyph& narrowSingleByteGlyph(uint8_t b) {
  return tables().narrowSingle[b];
}

uint16_t cp932FromUnicode(uint32_t cp) {
  const auto& map = tables().fromUnicode;
  const auto it = map.find(cp);
  return it == map.end() ? 0 : it->second;
}

bool cp932TableAvailable() {
  return tables().available;
}

}  // namespace kombalt::platform
