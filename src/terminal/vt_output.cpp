#include "terminal/vt_output.h"

#include "terminal/decimal.h"

namespace kombalt::terminal {
namespace {

constexpr uint32_t kOwnColour = 0x80000000u;  // a terminal colour index, not 24-bit RGB

// VGA colour bits are BGR, ANSI's RGB.
int ansiIndex(int vga) {
  return ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2) | (vga & 8);
}

int dac8(uint8_t v) {
  return (v << 2) | (v >> 4);
}

size_t putInt(char* p, int v) {
  return formatDecimal(p, unsigned(v));
}

// SGR parameters for one colour spec as foreground (base 30/90, 38) or background (40/100, 48).
size_t colourParams(char* p, uint32_t spec, bool background) {
  if (spec & kOwnColour) {
    const int i = int(spec & 15);
    return putInt(p, (i < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + (i & 7));
  }
  char* q = p;
  memcpy(q, background ? "48;2;" : "38;2;", 5);
  q += 5;
  q += putInt(q, int(spec >> 16 & 0xFF));
  *q++ = ';';
  q += putInt(q, int(spec >> 8 & 0xFF));
  *q++ = ';';
  q += putInt(q, int(spec & 0xFF));
  return size_t(q - p);
}

}  // namespace

// ESC [ a ; b final: CUP, DECSTBM and DECSLRM, 1-based.
char* putCsiPair(char* p, int a, int b, char final) {
  *p++ = '\x1b';
  *p++ = '[';
  p += putInt(p, a);
  *p++ = ';';
  p += putInt(p, b);
  *p++ = final;
  return p;
}

// What a cursor move to the column of the row takes: ESC [ row ; column H.
size_t cursorMoveBytes(int row, int col) {
  auto digits = [](int v) {
    return v < 10 ? 1u : v < 100 ? 2u : v < 1000 ? 3u : 4u + (v >= 10000);
  };
  return 4 + digits(row + 1) + digits(col + 1);
}

int cursorStyleOf(uint16_t shape) {
  if (shape & 0x2000) return 0;
  return ((shape >> 8) & 0x1F) == 0 ? 1 : 2;
}

void OutputBuffer::append(const char* s, size_t n) {
  memcpy(room(n), s, n);
  length_ += n;
}

void OutputBuffer::appendInt(int v) {
  char* p = room(12);
  commit(p + putInt(p, v));
}

uint16_t AttributeColours::update(const platform::Machine& m) {
  uint16_t changed = 0;
  for (int c = 0; c < 16; ++c) {
    const platform::Rgb6 d = m.dac[m.paletteRegs[c]];
    const uint32_t spec = d == platform::vgaTextColour(c)
                              ? kOwnColour | uint32_t(ansiIndex(c))
                              : uint32_t(dac8(d.r) << 16 | dac8(d.g) << 8 | dac8(d.b));
    if (spec != colourSpec_[c]) changed = uint16_t(changed | 1 << c);
    colourSpec_[c] = spec;
  }
  // ESC [ foreground m, ESC [ background m, ESC [ foreground ; background m.
  for (int a = 0; a < 256; ++a)
    for (int halves = 1; halves <= 3; ++halves) {
      Sgr& sgr = sgr_[a][halves - 1];
      char* q = sgr.text;
      *q++ = '\x1b';
      *q++ = '[';
      if (halves & 1) q += colourParams(q, colourSpec_[a & 15], false);
      if (halves == 3) *q++ = ';';
      if (halves & 2) q += colourParams(q, colourSpec_[a >> 4], true);
      *q++ = 'm';
      sgr.length = uint8_t(q - sgr.text);
    }
  attr_ = -1;
  return changed;
}

}  // namespace kombalt::terminal
