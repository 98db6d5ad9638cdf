#include "platform/terminal_display.h"

#include <algorithm>
#include <cstring>

#include "platform/decimal.h"

namespace kombalt::platform {
namespace {

constexpr uint32_t kOwnColour = 0x80000000u;  // a terminal colour index, not 24-bit RGB
// The most one cell can take: a full 24-bit SGR, a three-byte glyph and the blank after it.
constexpr size_t kMaxCellBytes = 48;
constexpr size_t kMaxSequenceBytes = 32;
constexpr char kIndex[] =
    "\x1b"
    "D";  // IND
constexpr char kReverseIndex[] =
    "\x1b"
    "M";  // RI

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

// ESC [ a ; b final: CUP, DECSTBM and DECSLRM, 1-based.
void appendCsiPair(OutputBuffer& out, int a, int b, char final) {
  char* p = out.room(kMaxSequenceBytes);
  *p++ = '\x1b';
  *p++ = '[';
  p += putInt(p, a);
  *p++ = ';';
  p += putInt(p, b);
  *p++ = final;
  out.commit(p);
}

int cursorStyleOf(uint16_t shape) {
  if (shape & 0x2000) return 0;
  return ((shape >> 8) & 0x1F) == 0 ? 1 : 2;
}

}  // namespace

void OutputBuffer::append(const char* s, size_t n) {
  memcpy(room(n), s, n);
  length_ += n;
}

void OutputBuffer::appendInt(int v) {
  char* p = room(12);
  commit(p + putInt(p, v));
}

TerminalDisplay::TerminalDisplay(const Machine& m, OutputSink& sink, TerminalCaps caps)
    : sink_(sink),
      caps_(caps),
      glyphs_(glyphTables()),
      singles_(caps.wideAmbiguous ? glyphs_.narrowSingle : glyphs_.single),
      rows_(m.rows),
      cols_(m.columns),
      visibleRows_(m.rows),
      visibleCols_(m.columns),
      termRows_(m.rows),
      termCols_(m.columns),
      shown_(m.vram),
      kinds_(size_t(m.rows) * m.columns, Single),
      scratch_(size_t(m.columns) + 1, Single),
      pairGlyphs_(size_t(m.columns) + 1, nullptr) {
  updateColours(m);
}

std::string TerminalDisplay::restoreModes(const TerminalCaps& caps) {
  std::string s = "\x1b[0m";
  if (caps.leftRightMargins) s += "\x1b[?69l";
  s += "\x1b[r\x1b[?7h";
  if (caps.synchronize && caps.synchronizedOutput) s += "\x1b[?2026l";
  // The style from our own digit, never from the terminal's bytes.
  s += "\x1b[";
  s += char('0' + (caps.cursorStyle >= 0 && caps.cursorStyle <= 6 ? caps.cursorStyle : 0));
  s += " q\x1b[?25h";
  return s;
}

std::string TerminalDisplay::restoreSequence(const TerminalCaps& caps, int cursorRow,
                                             int cursorCol) {
  OutputBuffer out;
  out.append(restoreModes(caps));
  appendCsiPair(out, cursorRow + 1, cursorCol + 1, 'H');
  return std::string(out.view());
}

void TerminalDisplay::setTerminalSize(int rows, int columns) {
  termRows_ = std::max(rows, 1);
  termCols_ = std::max(columns, 1);
  visibleRows_ = std::min(rows_, termRows_);
  visibleCols_ = std::min(cols_, termCols_);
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
    fgSgr_[c].length = uint8_t(colourParams(fgSgr_[c].text, colourSpec_[c], false));
    bgSgr_[c].length = uint8_t(colourParams(bgSgr_[c].text, colourSpec_[c], true));
  }
  attr_ = -1;
}

void TerminalDisplay::decodeRow(int row, uint8_t* kinds, const Glyph** pairs) const {
  const Cell* cells = &shown_[size_t(row) * cols_];
  for (int c = 0; c < cols_;) {
    const int li = glyphs_.leadIndex[uint8_t(cells[c])];
    if (li >= 0 && c + 1 < cols_) {
      const uint8_t ti = glyphs_.trailIndex[uint8_t(cells[c + 1])];
      const Glyph* g = ti == GlyphTables::kNoTrail ? nullptr : &glyphs_.pairs[li][ti];
      if (g && g->length) {
        if (pairs) pairs[c] = g;
        kinds[c++] = Lead;
        kinds[c++] = Trail;
        continue;
      }
    }
    kinds[c++] = Single;
  }
}

// Shows columns c0..c1 of a row as shown_ now holds it, widened to whole characters, and on to
// the right until the terminal's characters line up with the row's again.
void TerminalDisplay::renderRange(int row, int c0, int c1) {
  uint8_t* now = scratch_.data();
  decodeRow(row, now, pairGlyphs_.data());
  uint8_t* was = &kinds_[size_t(row) * cols_];
  int s = std::max(c0, 0), e = std::min(c1, cols_ - 1);
  // Start on a character of the row and on no right half of a glyph the terminal shows.
  while (s > 0 && (now[s] == Trail || was[s] == Trail)) --s;
  if (now[e] == Lead) ++e;
  while (e + 1 < cols_ && now[e + 1] != was[e + 1]) {
    ++e;
    if (now[e] == Lead) ++e;
  }
  std::copy(now + s, now + e + 1, was + s);
  // A terminal smaller than the VRAM shows its top-left part only.
  if (row >= visibleRows_ || s >= visibleCols_) return;
  e = std::min(e, visibleCols_ - 1);
  // Printing that starts left of a narrowed right margin would stop at it.
  if (marginsNarrowed() && s <= marginRight_ && e > marginRight_) setMargins(0, cols_ - 1);
  moveTo(row, s);
  char* p = out_.room(size_t(e - s + 1) * kMaxCellBytes);
  out_.commit(emitRow(p, row, s, e, now));
}

// The glyphs of columns s..e, with the SGR changes between them; e is the last column drawn.
char* TerminalDisplay::emitRow(char* p, int row, int s, int e, const uint8_t* kinds) {
  const Cell* cells = &shown_[size_t(row) * cols_];
  const bool blankAfterAmbiguous = !caps_.wideAmbiguous;
  int c = s;
  while (c <= e) {
    const uint8_t attr = uint8_t(cells[c] >> 8);
    if (attr != attr_) p = setAttr(p, attr);
    if (kinds[c] == Lead && c < e) {
      const Glyph& g = *pairGlyphs_[c];
      memcpy(p, g.utf8, 4);
      p += g.length;
      // A one-column glyph for a two-cell character is followed by a blank.
      if (g.width == GlyphWidth::Ambiguous && blankAfterAmbiguous) *p++ = ' ';
      c += 2;
    } else {
      // A left half in the terminal's last column has no room: a blank stands for it.
      const Glyph& g = kinds[c] == Lead ? singles_[' '] : singles_[uint8_t(cells[c])];
      memcpy(p, g.utf8, 4);
      p += g.length;
      c += 1;
    }
  }
  cursorAfterPrint(c);
  return p;
}

// After printing into the last column, or into a narrowed right margin's column (xterm and
// mlterm keep the cursor there, libvterm moves past it), the cursor is not to be trusted.
void TerminalDisplay::cursorAfterPrint(int nextCol) {
  curCol_ = nextCol;
  if (nextCol >= visibleCols_ || (marginsNarrowed() && nextCol - 1 == marginRight_))
    curRow_ = curCol_ = -1;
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

bool TerminalDisplay::windowVisible(const ScrollWindow& w) const {
  return w.bottom < visibleRows_ && w.right < visibleCols_;
}

void TerminalDisplay::scrollWindow(const Machine& m, const ScrollWindow& w) {
  const bool fullWidth = w.left == 0 && w.right == cols_ - 1;
  if (windowVisible(w) && (fullWidth || caps_.leftRightMargins)) {
    scrollNatively(w);
    moveShownWindow(w);
    paintOpenedRow(w);
    if (!fullWidth) reconcileWindow(w);
  } else {
    const int width = w.right - w.left + 1;
    for (int r = w.top; r <= w.bottom; ++r) {
      const size_t at = size_t(r) * cols_ + w.left;
      std::copy_n(m.vram.begin() + at, width, shown_.begin() + at);
      renderRange(r, w.left, w.right);
    }
  }
  showVramDifferences(m, w);
}

// The window's cells move in shown_ as the terminal moved them.
void TerminalDisplay::moveShownWindow(const ScrollWindow& w) {
  const int width = w.right - w.left + 1;
  const size_t top = size_t(w.top) * cols_ + w.left, moved = size_t(w.bottom - w.top) * cols_;
  if (width == cols_) {  // the rows are one block
    Cell* cells = shown_.data() + top;
    uint8_t* kinds = kinds_.data() + top;
    const size_t from = w.up ? cols_ : 0, to = w.up ? 0 : cols_;
    std::memmove(cells + to, cells + from, moved * sizeof(Cell));
    std::memmove(kinds + to, kinds + from, moved);
    return;
  }
  const int step = w.up ? 1 : -1;
  const int from = w.up ? w.top : w.bottom, to = w.up ? w.bottom : w.top;
  for (int r = from; r != to; r += step) {
    const size_t dst = size_t(r) * cols_ + w.left, src = size_t(r + step) * cols_ + w.left;
    std::copy_n(shown_.begin() + src, width, shown_.begin() + dst);
    std::copy_n(kinds_.begin() + src, width, kinds_.begin() + dst);
  }
}

// Cells of the window the VRAM holds differently (direct writes not yet redrawn there, or a
// character cut by the window's edge) are shown from the VRAM, as the BIOS scroll would.
void TerminalDisplay::showVramDifferences(const Machine& m, const ScrollWindow& w) {
  const int width = w.right - w.left + 1;
  for (int r = w.top; r <= w.bottom; ++r) {
    const size_t base = size_t(r) * cols_;
    const Cell* shown = shown_.data() + base;
    const Cell* vram = m.vram.data() + base;
    if (std::memcmp(shown + w.left, vram + w.left, size_t(width) * sizeof(Cell)) == 0) continue;
    int lo = w.right, hi = w.left;
    for (int c = w.left; c <= w.right; ++c)
      if (shown[c] != vram[c]) lo = std::min(lo, c), hi = c;
    std::copy(vram + lo, vram + hi + 1, shown_.begin() + base + lo);
    renderRange(r, lo, hi);
  }
}

void TerminalDisplay::scrollNatively(const ScrollWindow& w) {
  if (caps_.leftRightMargins) setMargins(w.left, w.right);
  setRegion(w.top, w.bottom);
  if (caps_.scrollUpDown) {
    out_.append(w.up ? "\x1b[S" : "\x1b[T", 3);
  } else {
    moveTo(w.up ? w.bottom : w.top, w.left);
    out_.append(w.up ? kIndex : kReverseIndex, 2);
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
  char* p = setAttr(out_.room(size_t(width) + kMaxCellBytes), w.fillAttr);
  std::memset(p, ' ', size_t(width));
  out_.commit(p + width);
  cursorAfterPrint(w.right + 1);
}

// After a scroll inside left/right margins, rows may pair their bytes differently than the
// moved columns were drawn, and characters across the margins were cut by the terminal.
void TerminalDisplay::reconcileWindow(const ScrollWindow& w) {
  uint8_t* now = scratch_.data();
  for (int r = w.top; r <= w.bottom; ++r) {
    decodeRow(r, now, nullptr);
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
  out_.append("\x1b[?7l");  // autowrap off: writing the last column never scrolls
  // CSI ? 69 h and CSI r leave the margins as they were in xterm and mlterm: set them in full.
  if (caps_.leftRightMargins) {
    out_.append("\x1b[?69h");
    appendCsiPair(out_, 1, std::max(cols_, termCols_), 's');
  }
  out_.append("\x1b[0m\x1b[r");
  fg_ = bg_ = ~0u;
  attr_ = -1;
  regionTop_ = regionBottom_ = -1;
  marginLeft_ = 0;
  marginRight_ = cols_ - 1;  // the whole VRAM width, or more
  curRow_ = curCol_ = -1;
  cursorStyle_ = -1;
  updateColours(m);
  shown_ = m.vram;
  for (int r = 0; r < rows_; ++r) renderRange(r, 0, cols_ - 1);
  clearOutsideVram();
}

// A terminal larger than the VRAM: the cells beyond it show nothing of an earlier screen.
void TerminalDisplay::clearOutsideVram() {
  if (termCols_ <= cols_ && termRows_ <= rows_) return;
  out_.append("\x1b[0m");
  fg_ = bg_ = ~0u;
  attr_ = -1;
  if (termCols_ > cols_)
    for (int r = 0; r < visibleRows_; ++r) {
      moveTo(r, cols_);
      out_.append("\x1b[K");  // EL: to the end of the line
    }
  if (termRows_ > rows_) {
    moveTo(rows_, 0);
    out_.append("\x1b[J");  // ED: to the end of the screen
  }
}

void TerminalDisplay::moveTo(int row, int col) {
  if (row == curRow_ && col == curCol_) return;
  if (col > 0) {
    appendCsiPair(out_, row + 1, col + 1, 'H');
  } else {
    out_.append("\x1b[", 2);  // the column defaults to 1
    out_.appendInt(row + 1);
    out_.append("H", 1);
  }
  curRow_ = row;
  curCol_ = col;
}

char* TerminalDisplay::setAttr(char* p, uint8_t attr) {
  attr_ = attr;
  const uint32_t fg = colourSpec_[attr & 15], bg = colourSpec_[attr >> 4];
  if (fg == fg_ && bg == bg_) return p;
  *p++ = '\x1b';
  *p++ = '[';
  if (fg != fg_) {
    memcpy(p, fgSgr_[attr & 15].text, sizeof(Sgr::text));
    p += fgSgr_[attr & 15].length;
  }
  if (fg != fg_ && bg != bg_) *p++ = ';';
  if (bg != bg_) {
    memcpy(p, bgSgr_[attr >> 4].text, sizeof(Sgr::text));
    p += bgSgr_[attr >> 4].length;
  }
  *p++ = 'm';
  fg_ = fg;
  bg_ = bg;
  return p;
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
      out_.append("\x1b[?25l");
    else
      out_.append(style == 1 ? "\x1b[?25h\x1b[2 q" : "\x1b[?25h\x1b[4 q");
    cursorStyle_ = style;
  }
  // A cursor off a terminal smaller than the VRAM stays where it is.
  if (style != 0 && m.cursorRow < visibleRows_ && m.cursorCol < visibleCols_)
    moveTo(m.cursorRow, m.cursorCol);
}

void TerminalDisplay::flush() {
  if (out_.empty()) return;
  // The terminal shows the whole call at once (synchronized output, mode 2026).
  if (caps_.synchronize && caps_.synchronizedOutput) {
    out_.prepend("\x1b[?2026h");
    out_.append("\x1b[?2026l");
  }
  sink_.write(out_.view());
  out_.clear();
}

}  // namespace kombalt::platform
