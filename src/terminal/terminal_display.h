// The emulated screen on a real VT terminal. It keeps a picture of what the terminal shows (cells
// and how each column is drawn: single glyph, left or right half of a wide one) and sends only
// what differs from it: a row the terminal already shows costs nothing, a row that differs goes
// in runs of its differing cells widened to whole characters, two runs joined where the cells
// between take no more bytes than a cursor move. SGR only for the half that changed, CUP only
// where the cursor is not, native scrolling in scroll regions (and left/right margins where the
// terminal has them). Output is gathered and written once a step,
// and before every stamp, key wait and pause. Cell content never reaches the terminal raw: only
// these sequences and the UTF-8 of the glyph table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/machine.h"
#include "terminal/glyphs.h"
#include "terminal/pending_cells.h"
#include "terminal/picture.h"

namespace kombalt::terminal {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

struct TerminalCaps {
  bool leftRightMargins = false;    // DECLRMM / DECSLRM
  bool wideAmbiguous = false;       // East Asian ambiguous glyphs take two columns
  bool scrollUpDown = true;         // SU / SD; else IND / RI inside the region
  bool synchronizedOutput = false;  // the terminal has mode 2026
  bool synchronize = false;         // wrap each call's output in mode 2026 (where it has it)
  int cursorStyle = -1;             // the terminal's own DECSCUSR style, 0 to 6; -1 not known
  bool ambiguousUnsure = false;     // no answer to the width probe: such a glyph may take two
};

// The bytes gathered for one write, written with a pointer: room for a whole row is made once.
class OutputBuffer {
 public:
  char* room(size_t n) {
    if (length_ + n > bytes_.size()) bytes_.resize(std::max(bytes_.size() * 2, length_ + n));
    return bytes_.data() + length_;
  }
  void commit(const char* end) { length_ = size_t(end - bytes_.data()); }
  void append(const char* s, size_t n);
  void append(std::string_view s) { append(s.data(), s.size()); }
  void appendInt(int v);
  std::string_view view() const { return {bytes_.data(), length_}; }
  void prepend(std::string_view s) {
    room(s.size());
    std::memmove(bytes_.data() + s.size(), bytes_.data(), length_);
    std::memcpy(bytes_.data(), s.data(), s.size());
    length_ += s.size();
  }
  bool empty() const { return length_ == 0; }
  void clear() { length_ = 0; }

 private:
  std::vector<char> bytes_ = std::vector<char>(16384);
  size_t length_ = 0;
};

// Why the gathered output was written when it was, for the trace.
enum class FlushReason : uint8_t {
  FirstPaint,
  EndOfStep,
  ShownNow,
  KeyWait,
  Stamp,
  Repaint,
  Restore
};
const char* flushReasonName(FlushReason why);

class TerminalDisplay final : public platform::Display {
 public:
  TerminalDisplay(const platform::Machine& m, OutputSink& sink, TerminalCaps caps);

  // Puts the terminal in the state the renderer relies on and paints the whole VRAM.
  void begin(const platform::Machine& m);
  // The sequences that undo what the renderer sets: SGR 0, margins mode off (only where the
  // terminal has it), no scroll region, synchronized output ended (where it was used), the
  // cursor in the terminal's own style (its default where it did not say) and visible.
  static std::string restoreModes(const TerminalCaps& caps);
  // Those, then CUP to the BIOS cursor position.
  static std::string restoreSequence(const TerminalCaps& caps, int cursorRow, int cursorCol);
  // The next service call repaints the whole screen from the VRAM (after a resize or a resume).
  void requestRepaint() { repaintPending_ = true; }
  // The terminal's size now. The VRAM keeps its own; only the part that fits is drawn.
  void setTerminalSize(int rows, int columns);

  void showCells(const platform::Machine& m, int first, int count, platform::Source why) override;
  void scrollWindow(const platform::Machine& m, const platform::ScrollWindow& w) override;
  void paletteChanged(const platform::Machine& m, int dacIndex) override;
  void endCall(const platform::Machine& m) override;
  void endStep(const platform::Machine& m) override;
  void forgetPicture(const platform::Machine& m) override;
  void showNow(const platform::Machine&) override { flush(FlushReason::ShownNow); }
  // Writes what has been gathered since the last write, in one write; `why` goes to the trace.
  void flush(FlushReason why);
  // Each write from now on logged to `trace` (nullptr: none): its time from here in
  // microseconds, its bytes and its reason, one line each.
  void setTrace(FILE* trace);

  // The picture: what the terminal shows (or is about to, once the gathered output is written),
  // row after row.
  std::vector<Cell> shownCells() const { return picture_.linear(); }

 private:
  struct Sgr {
    char text[48];
    uint8_t length;
  };

  void showRow(const platform::Machine& m, int row, int c0, int c1);
  void markPending(int row, int lo, int hi);
  void markOpenedRow();
  bool joined(int row, int end, int after) const;
  static size_t cursorMoveBytes(int row, int col);
  size_t gapBytes(int row, int lo, int hi, size_t limit) const;
  int runStart(int row, int c) const;
  int renderRange(int row, int c0, int c1);
  char* drawRow(char* p, int row, int s, int e, int lastDrawn, int& reached);
  int drawnEnd(int row, int s, int e) const;
  char* emitAmbiguous(char* p, int row, int c, const Glyph& g, bool pair, int last);
  void repaintAll(const platform::Machine& m);
  void clearOutsideVram();
  bool windowVisible(const platform::ScrollWindow& w) const;
  void moveShownWindow(const platform::ScrollWindow& w);
  void openRow(const platform::ScrollWindow& w, bool terminalCleared);
  void sendPending();
  void reconcileWindow(const platform::ScrollWindow& w, const uint8_t* cut);
  // Whether the bytes at columns c and c + 1 make a character the glyph table has.
  bool pairAt(const Cell* cells, int c) const {
    return c + 1 < cols_ &&
           (glyphs_.pairCode[uint8_t(cells[c]) << 8 | uint8_t(cells[c + 1])] >> 32 & 0xFF) != 0;
  }
  void showVramDifferences(const platform::Machine& m, const platform::ScrollWindow& w);
  void scrollNatively(const platform::ScrollWindow& w);
  void updateColours(const platform::Machine& m);

  void moveTo(int row, int col);
  char* setAttr(char* p, uint8_t attr);
  void setRegion(int top, int bottom);
  void setMargins(int left, int right);
  bool marginsNarrowed() const { return marginRight_ >= 0 && marginRight_ < cols_ - 1; }
  void cursorAfterPrint(int nextCol);
  void applyCursor(const platform::Machine& m);

  const platform::Machine& machine_;
  OutputSink& sink_;
  const TerminalCaps caps_;
  const GlyphTables& glyphs_;
  const Glyph* singles_;  // the single-byte glyphs this terminal gets
  const int rows_, cols_;
  int visibleRows_, visibleCols_;  // the part of the VRAM the terminal has room for
  int termRows_, termCols_;
  Picture picture_;
  // Rows the terminal may show anything in (before the first paint, after the picture was
  // forgotten): a redraw sends every cell it names there.
  std::vector<uint8_t> unknownRows_;
  PendingCells pending_;  // the cells to be sent with the step
  // The row a scroll opened where the terminal did not scroll (its columns openedLeft_ to
  // openedRight_), and what the terminal still shows there, until the step is sent.
  int openedRow_ = -1, openedLeft_ = 0, openedRight_ = 0;
  std::vector<Cell> openedBefore_;
  std::vector<uint8_t> cutEdges_;
  OutputBuffer out_;
  uint32_t colourSpec_[16] = {};   // per VGA colour: terminal colour index | flag, or 24-bit RGB
  Sgr sgr_[256][3] = {};           // per attribute: the foreground, the background, both
  int curRow_ = -1, curCol_ = -1;  // -1: not known (after a last-column write or a margin set)
  uint32_t fg_ = ~0u, bg_ = ~0u;
  int attr_ = -1;  // the attribute byte last set, -1 when not known
  int regionTop_ = -1, regionBottom_ = -1, marginLeft_ = -1, marginRight_ = -1;
  int cursorStyle_ = -1;  // 0 hidden, 1 block, 2 underline
  bool repaintPending_ = false;
  FILE* trace_ = nullptr;
  uint64_t traceStart_ = 0;
};

}  // namespace kombalt::terminal
