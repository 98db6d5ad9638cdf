#include "terminal/terminal_display.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "terminal/decimal.h"

namespace kombalt::terminal {
namespace {

constexpr char kIndex[] =
    "\x1b"
    "D";  // IND
constexpr char kReverseIndex[] =
    "\x1b"
    "M";  // RI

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

TerminalDisplay::TerminalDisplay(const platform::Machine& m, OutputSink& sink, TerminalCaps caps)
    : machine_(m),
      sink_(sink),
      caps_(caps),
      glyphs_(glyphTables()),
      rows_(m.rows),
      cols_(m.columns),
      visibleRows_(m.rows),
      visibleCols_(m.columns),
      termRows_(m.rows),
      termCols_(m.columns),
      picture_(m.rows, m.columns, m.vram),
      unknownRows_(size_t(m.rows), 1),
      pending_(m.rows, m.columns),
      encoder_(caps, m.columns) {
  encoder_.colours().update(m);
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
  return encoder_.bytesOf(picture_.cells(row), picture_.kinds(row), end + 1, start - 1, jump) <=
         jump;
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
      std::min(encoder_.drawnEnd(picture_.cells(row), picture_.kinds(row), s, e),
               visibleCols_ - 1) > marginRight_)
    setMargins(0, cols_ - 1);
  if (drawn) moveTo(row, s);
  char* p = out_.room(size_t(cols_ - s + 1) * kMaxCellBytes);
  const int last = drawn ? visibleCols_ - 1 : -1;
  const RowEncoder::Drawn d = encoder_.draw(p, picture_, row, s, e, last);
  out_.commit(d.end);
  if (d.cursorLost) curRow_ = curCol_ = -1;
  if (drawn) cursorAfterPrint(std::min(d.reached, last + 1));
  return d.reached;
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
    if (!fullWidth) sink_.scrolledInMargins();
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
  const uint16_t bits = encoder_.colours().update(m);
  if (bits == 0) return;
  bool changed[16];
  for (int c = 0; c < 16; ++c) changed[c] = bits >> c & 1;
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
  encoder_.colours().forget();
  regionTop_ = regionBottom_ = -1;
  marginLeft_ = 0;
  marginRight_ = cols_ - 1;  // the whole VRAM width, or more
  curRow_ = curCol_ = -1;
  cursorStyle_ = -1;
  encoder_.colours().update(m);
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
  encoder_.colours().forget();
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
