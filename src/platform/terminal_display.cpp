#include "platform/terminal_display.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/decimal.h"

namespace kombalt::platform {
namespace {

constexpr uint32_t kOwnColour = 0x80000000u;  // a terminal colour index, not 24-bit RGB
// The most one cell can take: a full 24-bit SGR, a three-byte glyph, a cursor move and a blank.
constexpr size_t kMaxCellBytes = 64;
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
char* putCsiPair(char* p, int a, int b, char final) {
  *p++ = '\x1b';
  *p++ = '[';
  p += putInt(p, a);
  *p++ = ';';
  p += putInt(p, b);
  *p++ = final;
  return p;
}

void appendCsiPair(OutputBuffer& out, int a, int b, char final) {
  out.commit(putCsiPair(out.room(kMaxSequenceBytes), a, b, final));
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
    : machine_(m),
      sink_(sink),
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
      unknownRows_(size_t(m.rows), 1),
      pending_(size_t(m.rows)),
      scratch_(size_t(m.columns) + 1, Single),
      pairGlyphs_(size_t(m.columns) + 1, nullptr) {
  updateColours(m);
}

std::string TerminalDisplay::restoreModes(const TerminalCaps& caps) {
  std::string s = "\x1b[0m";
  if (caps.leftRightMargins) s += "\x1b[?69l";
  s += "\x1b[r";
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
}

void TerminalDisplay::decodeRow(int row, uint8_t* __restrict kinds,
                                const Glyph** __restrict pairs) const {
  const Cell* __restrict cells = &shown_[size_t(row) * cols_];
  const int8_t* leadIndex = glyphs_.leadIndex;
  const uint8_t* trailIndex = glyphs_.trailIndex;
  const int n = cols_;
  for (int c = 0; c < n;) {
    // Four cells whose bytes are below 80h at once: none of them starts a pair.
    uint64_t four;
    if (c + 4 <= n && (memcpy(&four, cells + c, 8), (four & kHighBits) == 0)) {
      memset(kinds + c, Single, 4);
      c += 4;
      continue;
    }
    const int li = leadIndex[uint8_t(cells[c])];
    if (li >= 0 && c + 1 < n) {
      const uint8_t ti = trailIndex[uint8_t(cells[c + 1])];
      const Glyph* g = ti == GlyphTables::kNoTrail ? nullptr : &glyphs_.pairs[li][ti];
      if (g && g->length) {
        pairs[c] = g;
        kinds[c] = Lead;
        kinds[c + 1] = Trail;
        c += 2;
        continue;
      }
    }
    kinds[c++] = Single;
  }
}

// Rows of a redraw follow the picture: cells c0..c1 of the VRAM row go into it from the first to
// the last that differs from what the terminal shows (or may not show), to be sent with the step.
void TerminalDisplay::showRow(const Machine& m, int row, int c0, int c1) {
  const size_t base = size_t(row) * cols_;
  const Cell* vram = m.vram.data() + base;
  Cell* shown = shown_.data() + base;
  if (unknownRows_[size_t(row)]) {  // the terminal may show anything there: every cell named goes
    std::copy(vram + c0, vram + c1 + 1, shown + c0);
    if (c0 == 0 && c1 == cols_ - 1) unknownRows_[size_t(row)] = 0;
    markPending(row, c0, c1);
    return;
  }
  // Four cells at a time while all four are shown as the VRAM holds them.
  const auto sameFour = [&](int c) {
    uint64_t a, b;
    memcpy(&a, vram + c, 8);
    memcpy(&b, shown + c, 8);
    return a == b;
  };
  int lo = c0, hi = c1;
  while (lo + 3 <= c1 && sameFour(lo)) lo += 4;
  while (lo <= c1 && vram[lo] == shown[lo]) ++lo;
  if (lo > c1) return;
  while (hi - 3 >= lo && sameFour(hi - 3)) hi -= 4;
  while (vram[hi] == shown[hi]) --hi;
  std::copy(vram + lo, vram + hi + 1, shown + lo);
  markPending(row, lo, hi);
}

// Cells lo..hi of the row are to be sent: the row goes, at the latest at the end of the step,
// from its first to its last cell so marked.
void TerminalDisplay::markPending(int row, int lo, int hi) {
  Span& p = pending_[size_t(row)];
  if (p.hi < 0) pendingRows_.push_back(row);
  p.lo = std::min(p.lo, lo);
  p.hi = std::max(p.hi, hi);
}

// Everything marked to be sent, row after row.
void TerminalDisplay::sendPending() {
  if (pendingRows_.empty()) return;
  if (!std::is_sorted(pendingRows_.begin(), pendingRows_.end()))  // mostly marked in order
    std::sort(pendingRows_.begin(), pendingRows_.end());
  for (const int r : pendingRows_) {
    const Span span = pending_[size_t(r)];
    pending_[size_t(r)] = Span{};
    renderRange(r, span.lo, span.hi);
  }
  pendingRows_.clear();
}

// Shows columns c0..c1 of a row as the picture now holds it, widened to whole characters, and on
// to the right until the terminal's characters line up with the row's again.
void TerminalDisplay::renderRange(int row, int c0, int c1) {
  if (marginsNarrowed()) return renderWithinMargins(row, c0, c1);
  const size_t base = size_t(row) * cols_;
  const uint8_t* was = &kinds_[base];
  int s = std::max(c0, 0);
  const int e = std::min(c1, cols_ - 1);
  // Before s nothing changed since the row was last drawn, so the terminal's pairing holds there:
  // the row is read afresh from the start of the character at s, or from a lone lead byte before
  // it, which may pair with s now.
  if (s > 0 && was[s] == Trail)
    --s;
  else if (s > 0 && was[s - 1] == Single && glyphs_.leadIndex[uint8_t(shown_[base + s - 1])] >= 0)
    --s;
  // A terminal smaller than the VRAM shows its top-left part only.
  const bool drawn = row < visibleRows_ && s < visibleCols_;
  if (drawn) moveTo(row, s);
  char* p = out_.room(size_t(cols_ - s + 1) * kMaxCellBytes);
  out_.commit(drawRow(p, row, s, e, drawn ? visibleCols_ - 1 : -1));
}

// Reads the row from character start s and draws it up to lastDrawn: the cells s..e, and on past
// e until a character is paired as the terminal shows it already; the terminal's pairing follows.
// One pass: each pair is looked up once, ASCII goes four cells at a time.
// Nothing here is printed so that the terminal would wrap or scroll by itself.
char* TerminalDisplay::drawRow(char* __restrict p, int row, int s, int e, int lastDrawn) {
  const size_t base = size_t(row) * cols_;
  const Cell* __restrict cells = &shown_[base];
  uint8_t* __restrict was = &kinds_[base];
  const int8_t* leadIndex = glyphs_.leadIndex;
  const uint8_t* trailIndex = glyphs_.trailIndex;
  const Glyph* singles = singles_;
  const int n = cols_;
  const bool blankAfterAmbiguous = !caps_.wideAmbiguous, sure = !caps_.ambiguousUnsure;
  const Glyph(*pairTable)[kCp932TrailCount] = glyphs_.pairs;
  const uint64_t* pairCodes = glyphs_.pairCode;
  // Characters that start here or before lie within the cells asked for and are drawn whole: the
  // common ones (ASCII, pairs that are wide everywhere) go the short way.
  const int fastEnd = std::min(e, lastDrawn - 1);
  int attr = attr_;
  int c = s;
  while (c < n) {
    while (c <= fastEnd) {
      const Cell cell = cells[c];
      if (int(cell >> 8) != attr) {
        p = setAttr(p, uint8_t(cell >> 8));
        attr = cell >> 8;
      }
      const uint8_t ch = uint8_t(cell);
      if (ch >= 0x20 && ch < 0x7F) {
        uint64_t four;
        if (c + 3 <= fastEnd && (memcpy(&four, cells + c, 8), fourAsciiIn(four, uint8_t(attr)))) {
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
          const uint64_t code = pairCodes[(two & 0xFF) << 8 | (two >> 16 & 0xFF)];
          if ((code & (GlyphTables::kAmbiguousCode | uint64_t(0xFF) << 32)) == 0 ||
              (code & GlyphTables::kAmbiguousCode))
            break;
          memcpy(p, &code, 4);
          p += code >> 32 & 0xFF;
          was[c] = Lead, was[c + 1] = Trail;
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
      p = setAttr(p, uint8_t(cell >> 8));
      attr = cell >> 8;
    }
    if (!pair && ch >= 0x20 && ch < 0x7F) {
      *p++ = char(ch);
    } else {
      // A left half in the terminal's last column has no room: a blank stands for it.
      const bool whole = pair && c < lastDrawn;
      const Glyph& g = whole ? *pair : pair ? singles[' '] : singles[ch];
      if (g.width == GlyphWidth::Ambiguous && !sure) {
        p = emitAmbiguous(p, row, c, g, whole, lastDrawn);
      } else {
        memcpy(p, g.utf8, 4);
        p += g.length;
        // A one-column glyph for a two-cell character is followed by a blank.
        if (whole && g.width == GlyphWidth::Ambiguous && blankAfterAmbiguous) *p++ = ' ';
      }
    }
    c = next;
  }
  attr_ = attr;
  if (lastDrawn >= 0) cursorAfterPrint(std::min(c, lastDrawn + 1));
  return p;
}

// The same where narrowed margins are set: the span is found first, so that a print across the
// right margin, which would stop at it, resets the margins before it starts.
void TerminalDisplay::renderWithinMargins(int row, int c0, int c1) {
  uint8_t* now = scratch_.data();
  decodeRow(row, now, pairGlyphs_.data());
  const size_t base = size_t(row) * cols_;
  uint8_t* was = &kinds_[base];
  int s = std::max(c0, 0), e = std::min(c1, cols_ - 1);
  // Start on a character of the row and on no right half of a glyph the terminal shows.
  while (s > 0 && (now[s] == Trail || was[s] == Trail)) --s;
  if (now[e] == Lead) ++e;
  while (e + 1 < cols_ && now[e + 1] != was[e + 1]) {
    ++e;
    if (now[e] == Lead) ++e;
  }
  std::copy(now + s, now + e + 1, was + s);
  if (row >= visibleRows_ || s >= visibleCols_) return;
  e = std::min(e, visibleCols_ - 1);
  if (s <= marginRight_ && e > marginRight_) setMargins(0, cols_ - 1);
  moveTo(row, s);
  char* p = out_.room(size_t(e - s + 1) * kMaxCellBytes);
  out_.commit(emitRow(p, row, s, e, now));
}

// The glyphs of columns s..e, with the SGR changes between them; e is the last column drawn.
char* TerminalDisplay::emitRow(char* __restrict p, int row, int s, int e,
                               const uint8_t* __restrict kinds) {
  const Cell* __restrict cells = &shown_[size_t(row) * cols_];
  const Glyph* singles = singles_;
  const Glyph* const* pairs = pairGlyphs_.data();
  const bool blankAfterAmbiguous = !caps_.wideAmbiguous, sure = !caps_.ambiguousUnsure;
  int attr = attr_;
  int c = s;
  while (c <= e) {
    const Cell cell = cells[c];
    if (int(cell >> 8) != attr) {
      p = setAttr(p, uint8_t(cell >> 8));
      attr = cell >> 8;
    }
    const uint8_t ch = uint8_t(cell);
    const uint8_t kind = kinds[c];
    const bool pair = kind == Lead && c < e;
    if (!pair && kind == Single && ch >= 0x20 && ch < 0x7F) {  // ASCII is its own glyph
      *p++ = char(ch);
      ++c;
      continue;
    }
    const Glyph& g = pair ? *pairs[c] : kind == Lead ? singles[' '] : singles[ch];
    if (g.width == GlyphWidth::Ambiguous && !sure) {
      p = emitAmbiguous(p, row, c, g, pair, e);
    } else {
      memcpy(p, g.utf8, 4);
      p += g.length;
      if (pair && g.width == GlyphWidth::Ambiguous && blankAfterAmbiguous) *p++ = ' ';
    }
    c += pair ? 2 : 1;
  }
  attr_ = attr;
  cursorAfterPrint(c);
  return p;
}

// Where the terminal did not say how wide it draws ambiguous glyphs, any of them may take a column
// more than its cells: none goes into the last column (a narrow stand-in does), and what follows
// one in the row starts with a cursor move, so that a wider glyph never pushes the row into a
// wrap or a scroll. `last` is the row's last column drawn.
char* TerminalDisplay::emitAmbiguous(char* p, int row, int c, const Glyph& g, bool pair, int last) {
  const bool atEnd = !pair && c >= visibleCols_ - 1;
  const Glyph& drawn = atEnd ? glyphs_.narrowSingle[uint8_t(shown_[size_t(row) * cols_ + c])] : g;
  memcpy(p, drawn.utf8, 4);
  p += drawn.length;
  if (c + 1 > last) {
    curRow_ = curCol_ = -1;  // wherever the glyph left the cursor
    return p;
  }
  p = putCsiPair(p, row + 1, c + 2, 'H');
  if (pair) *p++ = ' ';  // the second cell of the character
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
  const int last = first + count - 1;
  for (int r = first / cols_; r <= last / cols_; ++r) {
    const int c0 = r == first / cols_ ? first % cols_ : 0;
    const int c1 = r == last / cols_ ? last % cols_ : cols_ - 1;
    showRow(m, r, c0, c1);
  }
}

bool TerminalDisplay::windowVisible(const ScrollWindow& w) const {
  return w.bottom < visibleRows_ && w.right < visibleCols_;
}

void TerminalDisplay::scrollWindow(const Machine& m, const ScrollWindow& w) {
  sendPending();  // a row opened before stays where it was opened
  const bool fullWidth = w.left == 0 && w.right == cols_ - 1;
  const int opened = w.up ? w.bottom : w.top;
  if (windowVisible(w) && (fullWidth || caps_.leftRightMargins)) {
    // A character across a margin is cut by the terminal's scroll: its half outside the window
    // is sent again, whatever the window holds now.
    std::vector<uint8_t>& cut = cutEdges_;
    cut.assign(size_t(w.bottom - w.top + 1), 0);
    for (int r = w.top; !fullWidth && r <= w.bottom; ++r) {
      const uint8_t* was = &kinds_[size_t(r) * cols_];
      cut[size_t(r - w.top)] = uint8_t((w.left > 0 && was[w.left] == Trail ? 1 : 0) |
                                       (w.right + 1 < cols_ && was[w.right] == Lead ? 2 : 0));
    }
    scrollNatively(w);
    moveShownWindow(w);
    openRow(w, true);
    if (!fullWidth) reconcileWindow(w);
    for (int r = w.top; !fullWidth && r <= w.bottom; ++r) {
      if (cut[size_t(r - w.top)] & 1) markPending(r, w.left - 1, w.left);
      if (cut[size_t(r - w.top)] & 2) markPending(r, w.right, w.right + 1);
    }
    if (!fullWidth) keepPairsWhole(w);
    showVramDifferences(m, w);
  } else {
    // No native scroll for this window: its moved rows are shown from the VRAM, as they hold it.
    for (int r = w.top; r <= w.bottom; ++r)
      if (r != opened) showRow(m, r, w.left, w.right);
    openRow(w, false);
  }
}

// The window's cells move in the picture as the terminal moved them.
void TerminalDisplay::moveShownWindow(const ScrollWindow& w) {
  const int width = w.right - w.left + 1;
  const size_t top = size_t(w.top) * cols_ + w.left, moved = size_t(w.bottom - w.top) * cols_;
  if (width == cols_) {  // the rows are one block
    const size_t from = w.up ? cols_ : 0, to = w.up ? 0 : cols_;
    Cell* cells = shown_.data() + top;
    std::memmove(cells + to, cells + from, moved * sizeof(Cell));
    std::memmove(kinds_.data() + top + to, kinds_.data() + top + from, moved);
    uint8_t* unknown = unknownRows_.data() + w.top;
    std::memmove(unknown + (w.up ? 0 : 1), unknown + (w.up ? 1 : 0), size_t(w.bottom - w.top));
    return;
  }
  const int step = w.up ? 1 : -1;
  const int from = w.up ? w.top : w.bottom, to = w.up ? w.bottom : w.top;
  for (int r = from; r != to; r += step) {
    const size_t dst = size_t(r) * cols_ + w.left, src = size_t(r + step) * cols_ + w.left;
    std::copy_n(shown_.begin() + src, width, shown_.begin() + dst);
    std::copy_n(kinds_.begin() + src, width, kinds_.begin() + dst);
  }
  // A row of the window the terminal may show anything in leaves the whole window so.
  const auto first = unknownRows_.begin() + w.top, last = unknownRows_.begin() + w.bottom + 1;
  if (std::find(first, last, 1) != last) std::fill(first, last, 1);
}

// The row the scroll opened is blank in fillAttr in the picture (background-colour erase is not
// universal, so the terminal must be sent the blanks), but sent only at the end of the step: the
// redraw of the new line that follows in the same step mostly sends those cells itself. Where the
// terminal did not scroll, its row still shows what it showed, drawn as it was.
void TerminalDisplay::openRow(const ScrollWindow& w, bool terminalCleared) {
  const int row = w.up ? w.bottom : w.top;
  const int width = w.right - w.left + 1;
  const size_t at = size_t(row) * cols_ + w.left;
  std::fill_n(shown_.begin() + at, width, Cell(w.fillAttr << 8 | 0x20));
  if (terminalCleared) std::fill_n(kinds_.begin() + at, width, Single);
  markPending(row, w.left, w.right);
}

// Cells of the window the VRAM holds differently (direct writes not yet redrawn there, or a
// character cut by the window's edge) are shown from the VRAM, as the BIOS scroll would.
void TerminalDisplay::showVramDifferences(const Machine& m, const ScrollWindow& w) {
  const int width = w.right - w.left + 1;
  for (int r = w.top; r <= w.bottom; ++r) {
    if (!m.writtenRows[size_t(r)]) continue;  // nothing the program wrote itself is there
    const size_t base = size_t(r) * cols_;
    const Cell* shown = shown_.data() + base;
    const Cell* vram = m.vram.data() + base;
    if (std::memcmp(shown + w.left, vram + w.left, size_t(width) * sizeof(Cell)) == 0) continue;
    int lo = w.right, hi = w.left;
    for (int c = w.left; c <= w.right; ++c)
      if (shown[c] != vram[c]) lo = std::min(lo, c), hi = c;
    std::copy(vram + lo, vram + hi + 1, shown_.begin() + base + lo);
    markPending(r, lo, hi);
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

// A scroll inside margins cuts the characters across them: their halves outside the window stand
// alone now, as far as the terminal's pairing goes (both are sent again).
void TerminalDisplay::keepPairsWhole(const ScrollWindow& w) {
  for (int r = w.top; r <= w.bottom; ++r) {
    uint8_t* kinds = &kinds_[size_t(r) * cols_];
    for (const int c : {w.left, w.right + 1}) {
      if (c <= 0 || c >= cols_) continue;
      if (kinds[c - 1] == Lead && kinds[c] != Trail) kinds[c - 1] = Single;
      if (kinds[c] == Trail && kinds[c - 1] != Lead) kinds[c] = Single;
    }
  }
}

// After a scroll inside left/right margins, rows may pair their bytes differently than the
// moved columns were drawn, and characters across the margins were cut by the terminal.
void TerminalDisplay::reconcileWindow(const ScrollWindow& w) {
  uint8_t* now = scratch_.data();
  for (int r = w.top; r <= w.bottom; ++r) {
    decodeRow(r, now, pairGlyphs_.data());
    const uint8_t* was = &kinds_[size_t(r) * cols_];
    int lo = cols_, hi = -1;
    for (int c = 0; c < cols_; ++c)
      if (now[c] != was[c]) lo = std::min(lo, c), hi = c;
    if (w.left > 0 && (now[w.left] == Trail || was[w.left] == Trail))
      lo = std::min(lo, w.left), hi = std::max(hi, w.left);
    if (w.right + 1 < cols_ && (now[w.right + 1] == Trail || was[w.right + 1] == Trail))
      lo = std::min(lo, w.right), hi = std::max(hi, w.right + 1);
    if (hi >= 0) markPending(r, lo, hi);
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
    if (lo >= 0) markPending(r, lo, hi);
  }
}

// Nothing is written here: the cursor goes where the machine has it when the output is written.
void TerminalDisplay::endCall(const Machine& m) {
  if (repaintPending_) repaintAll(m);
}

void TerminalDisplay::endStep(const Machine&) {
  flush();
}

void TerminalDisplay::forgetPicture(const Machine&) {
  sendPending();
  std::fill(unknownRows_.begin(), unknownRows_.end(), 1);
}

void TerminalDisplay::repaintAll(const Machine& m) {
  repaintPending_ = false;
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
  std::fill(unknownRows_.begin(), unknownRows_.end(), 0);
  std::fill(pending_.begin(), pending_.end(), Span{});
  pendingRows_.clear();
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

// The SGR of the halves that change, from the sequences made for each attribute.
char* TerminalDisplay::setAttr(char* p, uint8_t attr) {
  attr_ = attr;
  const uint32_t fg = colourSpec_[attr & 15], bg = colourSpec_[attr >> 4];
  const int halves = (fg != fg_ ? 1 : 0) | (bg != bg_ ? 2 : 0);
  if (halves == 0) return p;
  fg_ = fg;
  bg_ = bg;
  const Sgr& sgr = sgr_[attr][halves - 1];
  memcpy(p, sgr.text, sizeof sgr.text);
  return p + sgr.length;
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
  sendPending();
  applyCursor(machine_);
  if (out_.empty()) return;
  // The terminal shows the whole step at once (synchronized output, mode 2026).
  if (caps_.synchronize && caps_.synchronizedOutput) {
    out_.prepend("\x1b[?2026h");
    out_.append("\x1b[?2026l");
  }
  sink_.write(out_.view());
  out_.clear();
}

}  // namespace kombalt::platform
