#include "terminal/row_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kombalt::terminal {
namespace {

// Four cells read as one word, lowest first: the high bit of each character byte.
static_assert(std::endian::native == std::endian::little, "cells are read four at a time");
constexpr uint64_t kHighBits = 0x0080008000800080ull, kCharBytes = 0x00FF00FF00FF00FFull;

// Whether four cells hold printable ASCII (20h to 7Eh), each in attribute `attr`.
bool fourAsciiIn(uint64_t four, uint8_t attr) {
  const uint64_t chars = four & kCharBytes;
  return (four & ~kCharBytes) == uint64_t(attr) * 0x0100010001000100ull &&
         ((chars + 0x0060006000600060ull) & kHighBits) == kHighBits &&
         ((chars + 0x0001000100010001ull) & kHighBits) == 0;
}

constexpr uint8_t kPairKinds[2] = {Lead, Trail};

// Whether eight cells hold printable ASCII in attribute `attr`; if so their bytes go to `out`.
bool eightAsciiIn(const Cell* cells, uint8_t attr, char* out) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
  const __m128i chars = _mm_and_si128(v, _mm_set1_epi16(0x00FF));
  const __m128i ok =
      _mm_and_si128(_mm_cmpeq_epi16(_mm_xor_si128(v, chars), _mm_set1_epi16(int16_t(attr << 8))),
                    _mm_and_si128(_mm_cmpgt_epi16(chars, _mm_set1_epi16(0x1F)),
                                  _mm_cmplt_epi16(chars, _mm_set1_epi16(0x7F))));
  if (_mm_movemask_epi8(ok) != 0xFFFF) return false;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(chars, chars));
  return true;
#else
  uint64_t a, b;
  memcpy(&a, cells, 8);
  memcpy(&b, cells + 4, 8);
  if (!fourAsciiIn(a, attr) || !fourAsciiIn(b, attr)) return false;
  for (int i = 0; i < 4; ++i) out[i] = char(a >> 16 * i), out[4 + i] = char(b >> 16 * i);
  return true;
#endif
}

}  // namespace

RowEncoder::RowEncoder(const TerminalCaps& caps, int columns)
    : glyphs_(glyphTables()),
      singles_(caps.wideAmbiguous ? glyphs_.narrowSingle : glyphs_.single),
      columns_(columns),
      blankAfterAmbiguous_(!caps.wideAmbiguous),
      sure_(!caps.ambiguousUnsure) {}

// One pass: each pair is looked up once, ASCII goes eight or four cells at a time.
RowEncoder::Drawn RowEncoder::draw(char* __restrict p, Picture& picture, int row, int s, int e,
                                   int lastDrawn) {
  const Cell* __restrict cells = picture.cells(row);
  uint8_t* __restrict was = picture.kinds(row);
  bool cursorLost = false;
  const int8_t* leadIndex = glyphs_.leadIndex;
  const uint8_t* trailIndex = glyphs_.trailIndex;
  const Glyph* singles = singles_;
  const int n = columns_;
  const bool blankAfterAmbiguous = blankAfterAmbiguous_, sure = sure_;
  const Glyph(*pairTable)[platform::kCp932TrailCount] = glyphs_.pairs;
  const uint64_t* pairCodes = glyphs_.pairCode;
  const uint32_t* widePairs = glyphs_.widePair;
  // Characters that start here or before lie within the cells asked for and are drawn whole: the
  // common ones (ASCII, pairs that are wide everywhere) go the short way.
  const int fastEnd = std::min(e, lastDrawn - 1);
  int attr = colours_.attr();
  int c = s;
  while (c < n) {
    while (c <= fastEnd) {
      const Cell cell = cells[c];
      if (int(cell >> 8) != attr) {
        p = colours_.set(p, uint8_t(cell >> 8));
        attr = cell >> 8;
      }
      const uint8_t ch = uint8_t(cell);
      if (ch >= 0x20 && ch < 0x7F) {
        // Printable ASCII in this attribute, eight cells or four at a time.
        uint64_t four;
        if (c + 7 <= fastEnd && eightAsciiIn(cells + c, uint8_t(attr), p)) {
          memset(was + c, Single, 8);
          p += 8;
          c += 8;
        } else if (c + 3 <= fastEnd &&
                   (memcpy(&four, cells + c, 8), fourAsciiIn(four, uint8_t(attr)))) {
          p[0] = char(four), p[1] = char(four >> 16), p[2] = char(four >> 32);
          p[3] = char(four >> 48);
          p += 4;
          memset(was + c, Single, 4);
          c += 4;
        } else {
          *p++ = char(ch);
          was[c++] = Single;
        }
        continue;
      }
      // A run of pairs that are wide everywhere, in this attribute: each one table look-up.
      if (ch >= 0x81) {
        const int from = c;
        while (c <= fastEnd) {
          uint32_t two;  // the lead cell and the trail cell
          memcpy(&two, cells + c, 4);
          if (int(two >> 8 & 0xFF) != attr) break;
          const uint32_t bytes = widePairs[(two & 0xFF) << 8 | (two >> 16 & 0xFF)];
          if (bytes == 0) break;
          memcpy(p, &bytes, 4);
          p += 3;
          memcpy(was + c, kPairKinds, 2);
          c += 2;
        }
        if (c != from) continue;
      }
      // A pair (the table has no glyph for bytes that are none), or one byte on its own.
      const uint64_t code = pairCodes[ch << 8 | uint8_t(cells[c + 1])];
      if (const uint32_t length = uint32_t(code >> 32) & 0xFF) {
        const bool ambiguous = code & GlyphTables::kAmbiguousCode;
        if (ambiguous && !sure) break;
        const uint32_t bytes = uint32_t(code);
        memcpy(p, &bytes, 4);
        p += length;
        // A one-column glyph for a two-cell character is followed by a blank.
        if (ambiguous && blankAfterAmbiguous) *p++ = ' ';
        was[c] = Lead, was[c + 1] = Trail;
        c += 2;
        continue;
      }
      const Glyph& g = singles[ch];
      if (g.width == GlyphWidth::Ambiguous && !sure) break;
      memcpy(p, g.utf8, 4);
      p += g.length;
      was[c++] = Single;
    }
    if (c >= n) break;
    // One character by the whole rule.
    const Cell cell = cells[c];
    const uint8_t ch = uint8_t(cell);
    const Glyph* pair = nullptr;
    if (ch >= 0x80 && c + 1 < n) {
      const int li = leadIndex[ch];
      const uint8_t ti = li >= 0 ? trailIndex[uint8_t(cells[c + 1])] : GlyphTables::kNoTrail;
      if (ti != GlyphTables::kNoTrail && pairTable[li][ti].length) pair = &pairTable[li][ti];
    }
    if (c > e && was[c] == (pair ? Lead : Single)) break;  // in line with the terminal again
    was[c] = pair ? Lead : Single;
    if (pair) was[c + 1] = Trail;
    const int next = c + (pair ? 2 : 1);
    if (c > lastDrawn) {  // beyond the terminal: the picture only
      c = next;
      continue;
    }
    if (int(cell >> 8) != attr) {
      p = colours_.set(p, uint8_t(cell >> 8));
      attr = cell >> 8;
    }
    if (!pair && ch >= 0x20 && ch < 0x7F) {
      *p++ = char(ch);
    } else {
      // A left half in the terminal's last column has no room: a blank stands for it.
      const bool whole = pair && c < lastDrawn;
      const Glyph& g = whole ? *pair : pair ? singles[' '] : singles[ch];
      if (g.width == GlyphWidth::Ambiguous && !sure) {
        p = emitAmbiguous(p, cells, row, c, g, whole, lastDrawn, cursorLost);
      } else {
        memcpy(p, g.utf8, 4);
        p += g.length;
        // A one-column glyph for a two-cell character is followed by a blank.
        if (whole && g.width == GlyphWidth::Ambiguous && blankAfterAmbiguous) *p++ = ' ';
      }
    }
    c = next;
  }
  return {p, c, cursorLost};
}

int RowEncoder::drawnEnd(const Cell* cells, const uint8_t* was, int s, int e) const {
  int c = s;
  while (c < columns_) {
    const bool pair = pairAt(cells, c);
    if (c > e && was[c] == (pair ? Lead : Single)) break;
    c += pair ? 2 : 1;
  }
  return c - 1;
}

// Where the terminal did not say how wide it draws ambiguous glyphs, any of them may take a column
// more than its cells: none goes into the last column (a narrow stand-in does), and what follows
// one in the row starts with a cursor move, so that a wider glyph never pushes the row into a
// wrap or a scroll. `last` is the row's last column drawn.
char* RowEncoder::emitAmbiguous(char* p, const Cell* cells, int row, int c, const Glyph& g,
                                bool pair, int last, bool& cursorLost) {
  const bool atEnd = !pair && c >= last;
  const Glyph& drawn = atEnd ? glyphs_.narrowSingle[uint8_t(cells[c])] : g;
  memcpy(p, drawn.utf8, 4);
  p += drawn.length;
  if (c + 1 > last) {
    cursorLost = true;  // wherever the glyph left the cursor
    return p;
  }
  p = putCsiPair(p, row + 1, c + 2, 'H');
  if (pair) *p++ = ' ';  // the second cell of the character
  return p;
}

}  // namespace kombalt::terminal
