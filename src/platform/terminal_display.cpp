#include "platform/terminal_display.h"

#include <algorithm>
#include <cstring>

#include "platform/decimal.h"
#include "platform/glyphs.h"

namespace kombalt::platform {
namespace {

constexpr uint32_t kOwnColour = 0x80000000u;           // a terminal colour index, not 24-bit RGB
constexpr char kIndex[] = {'\x1b', 'D', '\0'};         // IND
constexpr char kReverseIndex[] = {'\x1b', 'M', '\0'};  // RI

void appendInt(std::string& out, int v) {
  char digits[10];
  out.append(digits, formatDecimal(digits, unsigned(v)));
}

// VGA colour bits are BGR, ANSI's RGB.
int ansiIndex(int vga) {
  return ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2) | (vga & 8);
}

int dac8(uint8_t v) {
  return (v << 2) | (v >> 4);
}

// SGR parameters for one colour spec as foreground (base 30/90, 38) or background (40/100, 48).
void appendColour(std::string& out, uint32_t spec, bool background) {
  if (spec & kOwnColour) {
    const int i = int(spec & 15);
    appendInt(out, (i < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + (i & 7));
    return;
  }
  out += background ? "48;2;" : "38;2;";
  appendInt(out, int(spec >> 16 & 0xFF));
  out += ';';
  appendInt(out, int(spec >> 8 & 0xFF));
  out += ';';
  appendInt(out, int(spec & 0xFF));
}

// ESC [ a ; b final: CUP, DECSTBM and DECSLRM, 1-based.
void appendCsiPair(std::string& out, int a, int b, char final) {
  out += "\x1b[";
  appendInt(out, a);
  out += ';';
  appendInt(out, b);
  out += final;
}

int cursorStyleOf(uint16_t shape) {
  if (shape & 0x2000) return 0;
  return ((shape >> 8) & 0x1F) == 0 ? 1 : 2;
}

}  // namespace

TerminalDisplay::TerminalDisplay(const Machine& m, OutputSink& sink, TerminalCaps caps)
    : sink_(sink),
      caps_(caps),
      rows_(m.rows),
      cols_(m.columns),
      shown_(m.vram),
      kinds_(size_t(m.rows) * m.columns, Single),
      scratch_(size_t(m.columns) + 1, Single) {
  updateColours(m);
}

std::string TerminalDisplay::restoreSequence(int cursorRow, int cursorCol) {
  std::string s = kRestoreModes;
  appendCsiPair(s, cursorRow + 1, cursorCol + 1, 'H');
  return s;
}

void TerminalDisplay::begin(const Machine& m) {
  repaintAll(m);
  applyCursor(m);
  flush();
}

void TerminalDisplay::updateColours(const Machine& m) {
  for (int c = 0; c < 16; ++c) {
    const Rgb6 d = m.dac[m.paletteRegs[c]];
    colourSpec_[c] = d == vgaTextColour(c) ? kOwnColour | uint32_t(ansiIndex(c))
                                           : uint32_t(dac8(d.r) << 16 | dac8(d.g) << 8 | dac8(d.b));
  }
}

void TerminalDisplay::decodeRow(int row, uint8_t* kinds) const {
  const Cell* cells = &shown_[size_t(row) * cols_];
  for (int c = 0; c < cols_;) {
    const uint8_t b = uint8_t(cells[c]);
    if (c + 1 < cols_ && isCp932Lead(b) && cp932PairGlyph(b, uint8_t(cells[c + 1]))) {
      kinds[c++] = Lead;
      kinds[c++] = Trail;
    } else {
      kinds[c++] = Single;
    }
  }
}

// Shows columns c0..c1 of a row as shown_ now holds it, widened to whole characters, and on to
// the right until the terminal's characters line up with the row's again.
void TerminalDisplay::renderRange(int row, int c0, int c1) {
  uint8_t* now = scratch_.data();
  decodeRow(row, now);
  uint8_t* was = &kinds_[size_t(row) * cols_];
  int s = std::max(c0, 0), e = std::min(c1, cols_ - 1);
  // Start on a character of the row and on no right half of a glyph the terminal shows.
  while (s > 0 && (now[s] == Trail || was[s] == Trail)) --s;
  if (now[e] == Lead) ++e;
  while (e + 1 < cols_ && now[e + 1] != was[e + 1]) {
    ++e;
    if (now[e] == Lead) ++e;
  }
  // Printing that starts left of a narrowed right margin would stop at it.
  if (marginRight_ >= 0 && marginRight_ < cols_ - 1 && s <= marginRight_ && e > marginRight_)
    setMargins(0, cols_ - 1);
  moveTo(row, s);
  for (int c = s; c <= e; c += now[c] == Lead ? 2 : 1) emitCell(row, c, Kind(now[c]));
  std::copy(now + s, now + e + 1, was + s);
}

void TerminalDisplay::emitCell(int row, int col, Kind kind) {
  const Cell cell = shown_[size_t(row) * cols_ + col];
  const uint8_t b = uint8_t(cell);
  setAttr(uint8_t(cell >> 8));
  if (kind == Lead) {
    const Glyph& g = *cp932PairGlyph(b, uint8_t(shown_[size_t(row) * cols_ + col + 1]));
    out_.append(g.utf8, g.length);
    // A one-column glyph for a two-cell character is followed by a blank.
    if (g.width == GlyphWidth::Ambiguous && !caps_.wideAmbiguous) out_ += ' ';
    curCol_ += 2;
  } else {
    const Glyph& g = singleByteGlyph(b);
    const Glyph& shownGlyph =
        (caps_.wideAmbiguous && g.width == GlyphWidth::Ambiguous) ? narrowSingleByteGlyph(b) : g;
    out_.append(shownGlyph.utf8, shownGlyph.length);
    curCol_ += 1;
  }
  // After the last column the cursor waits to wrap; its position is not to be trusted.
  if (curCol_ >= cols_) curRow_ = curCol_ = -1;
}

void TerminalDisplay::showCells(const Machine& m, int first, int count, Source) {
  std::copy_n(m.vram.begin() + first, count, shown_.begin() + first);
  const int last = first + count - 1;
  for (int r = first / cols_; r <= last / cols_; ++r) {
    const int c0 = r == first / cols_ ? first % cols_ : 0;
    const int c1 = r == last / cols_ ? last % cols_ : cols_ - 1;
    renderRange(r, c0, c1);
  }
}

void TerminalDisplay::scrollWindow(const Machine& m, const ScrollWindow& w) {
  const bool fullWidth = w.left == 0 && w.right == cols_ - 1;
  const int width = w.right - w.left + 1;
  if (fullWidth || caps_.leftRightMargins) {
    scrollNatively(w);
    const int step = w.up ? 1 : -1;
    const int from = w.up ? w.top : w.bottom, to = w.up ? w.bottom : w.top;
    for (int r = from; r != to; r += step) {
      const size_t dst = size_t(r) * cols_ + w.left, src = size_t(r + step) * cols_ + w.left;
      std::copy_n(shown_.begin() + src, width, shown_.begin() + dst);
      std::copy_n(kinds_.begin() + src, width, kinds_.begin() + dst);
    }
    paintOpenedRow(w);
    if (!fullWidth) reconcileWindow(w);
  } else {
    for (int r = w.top; r <= w.bottom; ++r) {
      const size_t at = size_t(r) * cols_ + w.left;
      std::copy_n(m.vram.begin() + at, width, shown_.begin() + at);
      renderRange(r, w.left, w.right);
    }
  }
  // Cells of the window the VRAM holds differently (direct writes not yet redrawn there, or a
  // character cut by the window's edge) are shown from the VRAM, as the BIOS scroll would.
  for (int r = w.top; r <= w.bottom; ++r) {
    const size_t base = size_t(r) * cols_;
    int lo = -1, hi = -1;
    for (int c = w.left; c <= w.right; ++c)
      if (shown_[base + c] != m.vram[base + c]) {
        if (lo < 0) lo = c;
        hi = c;
      }
    if (lo < 0) continue;
    std::copy(m.vram.begin() + base + lo, m.vram.begin() + base + hi + 1,
              shown_.begin() + base + lo);
    renderRange(r, lo, hi);
  }
}

void TerminalDisplay::scrollNatively(const ScrollWindow& w) {
  if (caps_.leftRightMargins) setMargins(w.left, w.right);
  setRegion(w.top, w.bottom);
  if (caps_.scrollUpDown) {
    out_ += w.up ? "\x1b[S" : "\x1b[T";
  } else {
    moveTo(w.up ? w.bottom : w.top, w.left);
    out_ += w.up ? kIndex : kReverseIndex;
  }
}

// Background-colour erase is not universal, so the opened line is painted explicitly.
void TerminalDisplay::paintOpenedRow(const ScrollWindow& w) {
  const int row = w.up ? w.bottom : w.top;
  const int width = w.right - w.left + 1;
  const size_t at = size_t(row) * cols_ + w.left;
  std::fill_n(shown_.begin() + at, width, Cell(w.fillAttr << 8 | 0x20));
  std::fill_n(kinds_.begin() + at, width, Single);
  moveTo(row, w.left);
  setAttr(w.fillAttr);
  out_.append(size_t(width), ' ');
  curCol_ += width;
  if (curCol_ >= cols_) curRow_ = curCol_ = -1;
}

// After a scroll inside left/right margins, rows may pair their bytes differently than the
// moved columns were drawn, and characters across the margins were cut by the terminal.
void TerminalDisplay::reconcileWindow(const ScrollWindow& w) {
  uint8_t* now = scratch_.data();
  for (int r = w.top; r <= w.bottom; ++r) {
    decodeRow(r, now);
    const uint8_t* was = &kinds_[size_t(r) * cols_];
    int lo = cols_, hi = -1;
    for (int c = 0; c < cols_; ++c)
      if (now[c] != was[c]) lo = std::min(lo, c), hi = c;
    if (w.left > 0 && (now[w.left] == Trail || was[w.left] == Trail))
      lo = std::min(lo, w.left), hi = std::max(hi, w.left);
    if (w.right + 1 < cols_ && (now[w.right + 1] == Trail || was[w.right + 1] == Trail))
      lo = std::min(lo, w.right), hi = std::max(hi, w.right + 1);
    if (hi >= 0) renderRange(r, lo, hi);
  }
}

void TerminalDisplay::paletteChanged(const Machine& m, int) {
  uint32_t before[16];
  std::copy(std::begin(colourSpec_), std::end(colourSpec_), before);
  updateColours(m);
  bool changed[16];
  bool any = false;
  for (int c = 0; c < 16; ++c) any |= changed[c] = before[c] != colourSpec_[c];
  if (!any) return;
  for (int r = 0; r < rows_; ++r) {
    int lo = -1, hi = -1;
    for (int c = 0; c < cols_; ++c) {
      const uint8_t a = uint8_t(shown_[size_t(r) * cols_ + c] >> 8);
      if (changed[a & 15] || changed[a >> 4]) {
        if (lo < 0) lo = c;
        hi = c;
      }
    }
    if (lo >= 0) renderRange(r, lo, hi);
  }
}

void TerminalDisplay::endCall(const Machine& m) {
  if (repaintPending_) repaintAll(m);
  applyCursor(m);
  flush();
}

void TerminalDisplay::repaintAll(const Machine& m) {
  repaintPending_ = false;
  out_ += "\x1b[?7l";  // autowrap off: writing the last column never scrolls
  if (caps_.leftRightMargins) out_ += "\x1b[?69h";
  out_ += "\x1b[0m\x1b[r";
  fg_ = bg_ = ~0u;
  regionTop_ = regionBottom_ = marginLeft_ = marginRight_ = -1;
  curRow_ = curCol_ = -1;
  cursorStyle_ = -1;
  updateColours(m);
  shown_ = m.vram;
  for (int r = 0; r < rows_; ++r) renderRange(r, 0, cols_ - 1);
}

void TerminalDisplay::moveTo(int row, int col) {
  if (row == curRow_ && col == curCol_) return;
  if (col > 0) {
    appendCsiPair(out_, row + 1, col + 1, 'H');
  } else {
    out_ += "\x1b[";  // the column defaults to 1
    appendInt(out_, row + 1);
    out_ += 'H';
  }
  curRow_ = row;
  curCol_ = col;
}

void TerminalDisplay::setAttr(uint8_t attr) {
  const uint32_t fg = colourSpec_[attr & 15], bg = colourSpec_[attr >> 4];
  if (fg == fg_ && bg == bg_) return;
  out_ += "\x1b[";
  if (fg != fg_) appendColour(out_, fg, false);
  if (fg != fg_ && bg != bg_) out_ += ';';
  if (bg != bg_) appendColour(out_, bg, true);
  out_ += 'm';
  fg_ = fg;
  bg_ = bg;
}

// DECSTBM (and DECSLRM) home the cursor; both stay set until a different one is needed.
void TerminalDisplay::setRegion(int top, int bottom) {
  if (top == regionTop_ && bottom == regionBottom_) return;
  appendCsiPair(out_, top + 1, bottom + 1, 'r');
  regionTop_ = top;
  regionBottom_ = bottom;
  curRow_ = curCol_ = -1;
}

void TerminalDisplay::setMargins(int left, int right) {
  if (left == marginLeft_ && right == marginRight_) return;
  appendCsiPair(out_, left + 1, right + 1, 's');  // DECSLRM; only ever sent with DECLRMM on
  marginLeft_ = left;
  marginRight_ = right;
  curRow_ = curCol_ = -1;
}

void TerminalDisplay::applyCursor(const Machine& m) {
  const int style = cursorStyleOf(m.cursorShape);
  if (style != cursorStyle_) {
    if (style == 0)
      out_ += "\x1b[?25l";
    else
      out_ += style == 1 ? "\x1b[?25h\x1b[2 q" : "\x1b[?25h\x1b[4 q";
    cursorStyle_ = style;
  }
  if (style != 0) moveTo(m.cursorRow, m.cursorCol);
}

void TerminalDisplay::flush() {
  if (out_.empty()) return;
  sink_.write(out_);
  out_.clear();
}

}  // namespace kombalt::platform
