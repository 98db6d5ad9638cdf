#include "terminal/terminal_display.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/clock.h"
#include "terminal/decimal.h"

namespace kombalt::terminal {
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

// Reads a row's pairing from a character start as a reading from the row's start would find it,
// beside the pairing the picture has for it (`was`), near a window's margins.
struct RowReader {
  const uint64_t* pairCode;
  int columns, leftEdge, rightEdge;  // the columns before the window's first and after its last
  struct Found {
    int lo = 1 << 30, hi = -1;                     // the columns where the two differ
    bool acrossLeft = false, acrossRight = false;  // a pair across the left, the right margin
  };

  // From character start `from` to the first character start past `edge` where the picture's
  // pairing starts a character too: from there on the two agree. Returns that column.
  int realign(const Cell* cells, const uint8_t* was, int from, int edge, Found& found) const {
    int c = from;
    while (c < columns && (c <= edge || was[c] == Trail)) {
      const bool pair = c + 1 < columns &&
                        (pairCode[uint8_t(cells[c]) << 8 | uint8_t(cells[c + 1])] >> 32 & 0xFF);
      const int last = c + (pair ? 1 : 0);
      if (was[c] != (pair ? Lead : Single) || (pair && was[c + 1] != Trail))
        found.lo = std::min(found.lo, c), found.hi = std::max(found.hi, last);
      if (pair && c == leftEdge) found.acrossLeft = true;
      if (pair && c == rightEdge) found.acrossRight = true;
      c = last + 1;
    }
    return c;
  }
};

}  // namespace

void OutputBuffer::append(const char* s, size_t n) {
  memcpy(room(n), s, n);
  length_ += n;
}

void OutputBuffer::appendInt(int v) {
  char* p = room(12);
  commit(p + putInt(p, v));
}

TerminalDisplay::TerminalDisplay(const platform::Machine& m, OutputSink& sink, TerminalCaps caps)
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
      picture_(m.rows, m.columns, m.vram),
      unknownRows_(size_t(m.rows), 1),
      pending_(m.rows, m.columns) {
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

void TerminalDisplay::begin(const platform::Machine& m) {
  repaintAll(m);
  applyCursor(m);
  flush(FlushReason::FirstPaint);
}

void TerminalDisplay::updateColours(const platform::Machine& m) {
  for (int c = 0; c < 16; ++c) {
    const platform::Rgb6 d = m.dac[m.paletteRegs[c]];
    colourSpec_[c] = d == platform::vgaTextColour(c)
                         ? kOwnColour | uint32_t(ansiIndex(c))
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

// Rows of a redraw follow the picture: cells c0..c1 of the VRAM row go into it, and those that
// differ from what the terminal shows (all of them where it may show anything) are marked to be
// sent with the step.
void TerminalDisplay::showRow(const platform::Machine& m, int row, int c0, int c1) {
  const Cell* vram = m.vram.data() + size_t(row) * cols_;
  Cell* shown = picture_.cells(row);
  if (unknownRows_[size_t(row)]) {
    std::copy(vram + c0, vram + c1 + 1, shown + c0);
    if (c0 == 0 && c1 == cols_ - 1) unknownRows_[size_t(row)] = 0;
    markPending(row, c0, c1);
    return;
  }
  if (row == openedRow_) {  // the opened columns against what the terminal still shows there
    const int a = std::max(c0, openedLeft_), b = std::min(c1, openedRight_);
    if (a > b) {
      pending_.markDifferences(row, vram, shown, c0, c1);
    } else {
      if (c0 < a) pending_.markDifferences(row, vram, shown, c0, a - 1);
      pending_.markDifferences(row, vram, openedBefore_.data(), a, b);
      if (b < c1) pending_.markDifferences(row, vram, shown, b + 1, c1);
    }
    std::copy(vram + c0, vram + c1 + 1, shown + c0);
    return;
  }
  if (pending_.markDifferences(row, vram, shown, c0, c1))
    std::copy(vram + c0, vram + c1 + 1, shown + c0);
}

void TerminalDisplay::markPending(int row, int lo, int hi) {
  pending_.mark(row, lo, hi);
}

// Everything marked to be sent, row after row: each row's marked cells in runs, two runs drawn
// as one where the unchanged cells between them take no more bytes than the cursor move over them.
void TerminalDisplay::sendPending() {
  if (openedRow_ >= 0) markOpenedRow();
  if (pending_.empty()) return;
  for (const int r : pending_.rows()) {
    int lo = -1, hi = -1, next = 0;  // the run gathered so far; the first column not yet drawn
    pending_.fillSmallHoles(r);
    pending_.forEachRun(r, [&](int a, int b) {
      if (lo >= 0 && !joined(r, hi, a)) {
        if (hi >= next) next = renderRange(r, std::max(lo, next), hi);
        lo = -1;
      }
      if (lo < 0) lo = a;
      hi = b;
    });
    if (hi >= next) renderRange(r, std::max(lo, next), hi);
  }
  pending_.clear();
}

// Whether a run that ends at column `end` and the next one, marked from `after` on, go as one: the
// unchanged cells between them take no more bytes than the cursor move to where the next starts.
// A cell takes one to three bytes (a pair three for its two), so most gaps need no count.
bool TerminalDisplay::joined(int row, int end, int after) const {
  const int start = runStart(row, after), gap = start - end - 1;
  if (gap <= 0) return true;
  const size_t jump = cursorMoveBytes(row, start);
  if (size_t(gap) * 3 <= jump) return true;
  if (size_t(gap) > jump + 1) return false;
  return gapBytes(row, end + 1, start - 1, jump) <= jump;
}

// What a cursor move to the column of the row takes: ESC [ row ; column H.
size_t TerminalDisplay::cursorMoveBytes(int row, int col) {
  auto digits = [](int v) {
    return v < 10 ? 1u : v < 100 ? 2u : v < 1000 ? 3u : 4u + (v >= 10000);
  };
  return 4 + digits(row + 1) + digits(col + 1);
}

// What the cells lo..hi would take drawn as the terminal shows them, counted up to `limit` + 1.
size_t TerminalDisplay::gapBytes(int row, int lo, int hi, size_t limit) const {
  const Cell* cells = picture_.cells(row);
  const uint8_t* kinds = picture_.kinds(row);
  size_t n = 0;
  for (int c = lo; c <= hi && n <= limit; ++c) {
    const uint8_t ch = uint8_t(cells[c]);
    if (kinds[c] == Single) {
      n += singles_[ch].length;
    } else if (kinds[c] == Lead && c + 1 < cols_) {
      const uint64_t code = glyphs_.pairCode[ch << 8 | uint8_t(cells[c + 1])];
      n += (code >> 32 & 0xFF) +
           ((code & GlyphTables::kAmbiguousCode) && !caps_.wideAmbiguous ? 1 : 0);
    }
  }
  return n;
}

// The row a scroll opened where the terminal did not scroll: only its cells that now differ from
// what the terminal still shows there are sent (the new line drawn over the blanks mostly
// matches much of the line it replaces).
void TerminalDisplay::markOpenedRow() {
  const int row = openedRow_;
  openedRow_ = -1;
  pending_.markDifferences(row, picture_.cells(row), openedBefore_.data(), openedLeft_,
                           openedRight_);
}

// Before column c nothing changed since the row was last drawn, so the terminal's pairing holds
// there: the row is read afresh from the start of the character at c, or from a lone lead byte
// before it, which may pair with c now.
int TerminalDisplay::runStart(int row, int c) const {
  if (c <= 0) return 0;
  const uint8_t* was = picture_.kinds(row);
  if (was[c] == Trail) return c - 1;
  if (was[c - 1] == Single && glyphs_.leadIndex[uint8_t(picture_.cells(row)[c - 1])] >= 0)
    return c - 1;
  return c;
}

// Shows columns c0..c1 of a row as the picture now holds it, widened to whole characters, and on
// to the right until the terminal's characters line up with the row's again.
int TerminalDisplay::renderRange(int row, int c0, int c1) {
  const int s = runStart(row, c0);
  const int e = std::min(c1, cols_ - 1);
  // A terminal smaller than the VRAM shows its top-left part only.
  const bool drawn = row < visibleRows_ && s < visibleCols_;
  // Inside narrowed margins a print across the right one would stop at it: they go first.
  if (drawn && marginsNarrowed() && s <= marginRight_ &&
      std::min(drawnEnd(row, s, e), visibleCols_ - 1) > marginRight_)
    setMargins(0, cols_ - 1);
  if (drawn) moveTo(row, s);
  char* p = out_.room(size_t(cols_ - s + 1) * kMaxCellBytes);
  int next = s;
  out_.commit(drawRow(p, row, s, e, drawn ? visibleCols_ - 1 : -1, next));
  return next;
}

// Reads the row from character start s and draws it up to lastDrawn: the cells s..e, and on past
// e until a character is paired as the terminal shows it already; the terminal's pairing follows.
// One pass: each pair is looked up once, ASCII goes four cells at a time.
// Nothing here is printed so that the terminal would wrap or scroll by itself. `reached` gets
// the column after the last one drawn.
char* TerminalDisplay::drawRow(char* __restrict p, int row, int s, int e, int lastDrawn,
                               int& reached) {
  const Cell* __restrict cells = picture_.cells(row);
  uint8_t* __restrict was = picture_.kinds(row);
  const int8_t* leadIndex = glyphs_.leadIndex;
  const uint8_t* trailIndex = glyphs_.trailIndex;
  const Glyph* singles = singles_;
  const int n = cols_;
  const bool blankAfterAmbiguous = !caps_.wideAmbiguous, sure = !caps_.ambiguousUnsure;
  const Glyph(*pairTable)[platform::kCp932TrailCount] = glyphs_.pairs;
  const uint64_t* pairCodes = glyphs_.pairCode;
  const uint32_t* widePairs = glyphs_.widePair;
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
  reached = c;
  return p;
}

// The last column a draw of the row from character start s through e reaches: on past e until a
// character is paired as the terminal shows it already, as drawRow goes.
int TerminalDisplay::drawnEnd(int row, int s, int e) const {
  const Cell* cells = picture_.cells(row);
  const uint8_t* was = picture_.kinds(row);
  int c = s;
  while (c < cols_) {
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
char* TerminalDisplay::emitAmbiguous(char* p, int row, int c, const Glyph& g, bool pair, int last) {
  const bool atEnd = !pair && c >= visibleCols_ - 1;
  const Glyph& drawn = atEnd ? glyphs_.narrowSingle[uint8_t(picture_.cells(row)[c])] : g;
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

void TerminalDisplay::showCells(const platform::Machine& m, int first, int count,
                                platform::Source) {
  const int last = first + count - 1;
  for (int r = first / cols_; r <= last / cols_; ++r) {
    const int c0 = r == first / cols_ ? first % cols_ : 0;
    const int c1 = r == last / cols_ ? last % cols_ : cols_ - 1;
    showRow(m, r, c0, c1);
  }
}

bool TerminalDisplay::windowVisible(const platform::ScrollWindow& w) const {
  return w.bottom < visibleRows_ && w.right < visibleCols_;
}

void TerminalDisplay::scrollWindow(const platform::Machine& m, const platform::ScrollWindow& w) {
  sendPending();  // a row opened before stays where it was opened
  const bool fullWidth = w.left == 0 && w.right == cols_ - 1;
  const int opened = w.up ? w.bottom : w.top;
  if (windowVisible(w) && (fullWidth || caps_.leftRightMargins)) {
    // A character across a margin is cut by the terminal's scroll: its half outside the window
    // is sent again, whatever the window holds now.
    std::vector<uint8_t>& cut = cutEdges_;
    cut.assign(size_t(w.bottom - w.top + 1), 0);
    for (int r = w.top; !fullWidth && r <= w.bottom; ++r) {
      const uint8_t* was = picture_.kinds(r);
      cut[size_t(r - w.top)] = uint8_t((w.left > 0 && was[w.left] == Trail ? 1 : 0) |
                                       (w.right + 1 < cols_ && was[w.right] == Lead ? 2 : 0));
    }
    scrollNatively(w);
    moveShownWindow(w);
    openRow(w, true);
    if (!fullWidth) reconcileWindow(w, cut.data());
    showVramDifferences(m, w);
  } else {
    // No native scroll for this window: its moved rows are shown from the VRAM, as they hold it.
    for (int r = w.top; r <= w.bottom; ++r)
      if (r != opened) showRow(m, r, w.left, w.right);
    openRow(w, false);
  }
}

// The window's cells move in the picture as the terminal moved them.
void TerminalDisplay::moveShownWindow(const platform::ScrollWindow& w) {
  const int width = w.right - w.left + 1;
  if (width == cols_) {  // whole rows: the picture's index moves
    picture_.rotate(w.top, w.bottom, w.up);
    uint8_t* unknown = unknownRows_.data() + w.top;
    std::memmove(unknown + (w.up ? 0 : 1), unknown + (w.up ? 1 : 0), size_t(w.bottom - w.top));
    return;
  }
  const int step = w.up ? 1 : -1;
  const int from = w.up ? w.top : w.bottom, to = w.up ? w.bottom : w.top;
  for (int r = from; r != to; r += step) {
    std::copy_n(picture_.cells(r + step) + w.left, width, picture_.cells(r) + w.left);
    std::copy_n(picture_.kinds(r + step) + w.left, width, picture_.kinds(r) + w.left);
  }
  // A row of the window the terminal may show anything in leaves the whole window so.
  const auto first = unknownRows_.begin() + w.top, last = unknownRows_.begin() + w.bottom + 1;
  if (std::find(first, last, 1) != last) std::fill(first, last, 1);
}

// The row the scroll opened is blank in fillAttr in the picture (background-colour erase is not
// universal, so the terminal must be sent the blanks), but sent only at the end of the step: the
// redraw of the new line that follows in the same step mostly sends those cells itself. Where the
// terminal did not scroll, its row still shows what it showed, drawn as it was.
void TerminalDisplay::openRow(const platform::ScrollWindow& w, bool terminalCleared) {
  const int row = w.up ? w.bottom : w.top;
  const int width = w.right - w.left + 1;
  Cell* cells = picture_.cells(row) + w.left;
  if (!terminalCleared && !unknownRows_[size_t(row)]) {  // compared when the step is sent
    openedRow_ = row;
    openedLeft_ = w.left;
    openedRight_ = w.right;
    openedBefore_.assign(picture_.cells(row), picture_.cells(row) + cols_);
  } else {
    markPending(row, w.left, w.right);
  }
  std::fill_n(cells, width, Cell(w.fillAttr << 8 | 0x20));
  if (terminalCleared) std::fill_n(picture_.kinds(row) + w.left, width, Single);
}

// Cells of the window the VRAM holds differently (direct writes not yet redrawn there, or a
// character cut by the window's edge) are shown from the VRAM, as the BIOS scroll would.
void TerminalDisplay::showVramDifferences(const platform::Machine& m,
                                          const platform::ScrollWindow& w) {
  const uint8_t* written = m.writtenRows.data();
  if (!std::memchr(written + w.top, 1, size_t(w.bottom - w.top + 1))) return;  // the usual case
  const int width = w.right - w.left + 1;
  for (int r = w.top; r <= w.bottom; ++r) {
    if (!written[r]) continue;  // nothing the program wrote itself is there
    Cell* shown = picture_.cells(r);
    const Cell* vram = m.vram.data() + size_t(r) * cols_;
    if (std::memcmp(shown + w.left, vram + w.left, size_t(width) * sizeof(Cell)) == 0) continue;
    int lo = w.right, hi = w.left;
    for (int c = w.left; c <= w.right; ++c)
      if (shown[c] != vram[c]) lo = std::min(lo, c), hi = c;
    std::copy(vram + lo, vram + hi + 1, shown + lo);
    markPending(r, lo, hi);
  }
}

void TerminalDisplay::scrollNatively(const platform::ScrollWindow& w) {
  if (caps_.leftRightMargins) setMargins(w.left, w.right);
  setRegion(w.top, w.bottom);
  if (caps_.scrollUpDown) {
    out_.append(w.up ? "\x1b[S" : "\x1b[T", 3);
  } else {
    moveTo(w.up ? w.bottom : w.top, w.left);
    out_.append(w.up ? kIndex : kReverseIndex, 2);
  }
}

// After a scroll inside left/right margins a row may pair its bytes differently than its columns
// are drawn, and characters across the margins were cut by the terminal. Only near a margin can
// the pairing have changed (inside the window the cells moved with theirs, outside nothing
// moved), so the row is read from the character before each margin until it falls in line.
// The halves of a cut character (`cut`: a row's bit 1 at the left margin, bit 2 at the right) are
// sent again, and stand alone now as far as the terminal's pairing goes.
void TerminalDisplay::reconcileWindow(const platform::ScrollWindow& w, const uint8_t* cut) {
  const RowReader reader{glyphs_.pairCode, cols_, w.left - 1, w.right};
  for (int r = w.top; r <= w.bottom; ++r) {
    const Cell* cells = picture_.cells(r);
    uint8_t* was = picture_.kinds(r);
    RowReader::Found found;
    int from = w.left;
    if (from > 0 && (was[from - 1] == Lead ||
                     (was[from - 1] == Single && glyphs_.leadIndex[uint8_t(cells[from - 1])] >= 0)))
      --from;  // a character before the margin that may pair with the window's first cell
    const int inLine = from == w.left && was[from] != Trail
                           ? from
                           : reader.realign(cells, was, from, w.left - 1, found);
    if (inLine <= w.right)
      reader.realign(cells, was, was[w.right] == Trail ? w.right - 1 : w.right, w.right, found);
    int lo = found.lo, hi = found.hi;
    if (w.left > 0 && (found.acrossLeft || was[w.left] == Trail))
      lo = std::min(lo, w.left), hi = std::max(hi, w.left);
    if (w.right + 1 < cols_ && (found.acrossRight || was[w.right + 1] == Trail))
      lo = std::min(lo, w.right), hi = std::max(hi, w.right + 1);
    const uint8_t cutHere = cut[r - w.top];
    if (cutHere & 1) lo = std::min(lo, w.left - 1), hi = std::max(hi, w.left);
    if (cutHere & 2) lo = std::min(lo, w.right), hi = std::max(hi, w.right + 1);
    if (hi >= 0) markPending(r, lo, hi);
    for (const int c : {w.left, w.right + 1}) {
      if (c <= 0 || c >= cols_) continue;
      if (was[c - 1] == Lead && was[c] != Trail) was[c - 1] = Single;
      if (was[c] == Trail && was[c - 1] != Lead) was[c] = Single;
    }
  }
}

void TerminalDisplay::paletteChanged(const platform::Machine& m, int) {
  uint32_t before[16];
  std::copy(std::begin(colourSpec_), std::end(colourSpec_), before);
  updateColours(m);
  bool changed[16];
  bool any = false;
  for (int c = 0; c < 16; ++c) any |= changed[c] = before[c] != colourSpec_[c];
  if (!any) return;
  const auto markChanged = [&](int row, const Cell* cells, int from, int to) {
    for (int c = from; c <= to; ++c) {
      const uint8_t a = uint8_t(cells[c] >> 8);
      if (changed[a & 15] || changed[a >> 4]) markPending(row, c, c);
    }
  };
  for (int r = 0; r < rows_; ++r) markChanged(r, picture_.cells(r), 0, cols_ - 1);
  // What the terminal still shows in an opened row is drawn in the old colours too.
  if (openedRow_ >= 0) markChanged(openedRow_, openedBefore_.data(), openedLeft_, openedRight_);
}

// Nothing is written here: the cursor goes where the machine has it when the output is written.
void TerminalDisplay::endCall(const platform::Machine& m) {
  if (repaintPending_) repaintAll(m);
}

void TerminalDisplay::endStep(const platform::Machine&) {
  flush(FlushReason::EndOfStep);
}

void TerminalDisplay::forgetPicture(const platform::Machine&) {
  sendPending();
  std::fill(unknownRows_.begin(), unknownRows_.end(), 1);
}

void TerminalDisplay::repaintAll(const platform::Machine& m) {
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
  picture_.assign(m.vram);
  std::fill(unknownRows_.begin(), unknownRows_.end(), 0);
  pending_.clear();
  openedRow_ = -1;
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

void TerminalDisplay::applyCursor(const platform::Machine& m) {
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

void TerminalDisplay::flush(FlushReason why) {
  sendPending();
  applyCursor(machine_);
  if (out_.empty()) return;
  // The terminal shows the whole step at once (synchronized output, mode 2026).
  if (caps_.synchronize && caps_.synchronizedOutput) {
    out_.prepend("\x1b[?2026h");
    out_.append("\x1b[?2026l");
  }
  if (trace_)
    fprintf(trace_, "%10llu us %8zu bytes  %s\n",
            static_cast<unsigned long long>(platform::steadyMicros() - traceStart_),
            out_.view().size(), flushReasonName(why));
  sink_.write(out_.view());
  out_.clear();
}

void TerminalDisplay::setTrace(FILE* trace) {
  trace_ = trace;
  traceStart_ = platform::steadyMicros();
}

const char* flushReasonName(FlushReason why) {
  switch (why) {
    case FlushReason::FirstPaint:
      return "first paint";
    case FlushReason::EndOfStep:
      return "end of step";
    case FlushReason::ShownNow:
      return "shown now (a message, a pause or the end)";
    case FlushReason::KeyWait:
      return "waiting for a key";
    case FlushReason::Stamp:
      return "a measurement stamp";
    case FlushReason::Repaint:
      return "repaint after a resize or a resume";
    case FlushReason::Restore:
      return "the terminal restored";
  }
  return "?";
}

}  // namespace kombalt::terminal
