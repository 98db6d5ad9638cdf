// The emulated screen on a real VT terminal: how a step is drawn. It keeps a picture of what the
// terminal shows (picture.h; the cells to send with the step in pending_cells.h) and sends only
// what differs from it: a row the terminal already shows costs nothing, a row that differs goes
// in runs of its differing cells widened to whole characters, two runs joined where the cells
// between take no more bytes than a cursor move. CUP only where the cursor is not, native
// scrolling in scroll regions (and left/right margins where the terminal has them). The cells
// become bytes in row_encoder.h, the sequences and SGR in vt_output.h. Output is gathered and
// written once a step, and before every stamp, key wait and pause. Cell content never reaches
// the terminal raw: only these sequences and the UTF-8 of the glyph table.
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
#include "terminal/row_encoder.h"
#include "terminal/vt_output.h"

namespace kombalt::terminal {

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
  void showRow(const platform::Machine& m, int row, int c0, int c1);
  void markPending(int row, int lo, int hi);
  void markOpenedRow();
  bool joined(int row, int end, int after) const;
  int runStart(int row, int c) const;
  int renderRange(int row, int c0, int c1);
  void repaintAll(const platform::Machine& m);
  void clearOutsideVram();
  bool windowVisible(const platform::ScrollWindow& w) const;
  void moveShownWindow(const platform::ScrollWindow& w);
  void openRow(const platform::ScrollWindow& w, bool terminalCleared);
  void sendPending();
  void reconcileWindow(const platform::ScrollWindow& w, const uint8_t* cut);
  void showVramDifferences(const platform::Machine& m, const platform::ScrollWindow& w);
  void scrollNatively(const platform::ScrollWindow& w);

  void moveTo(int row, int col);
  void setRegion(int top, int bottom);
  void setMargins(int left, int right);
  bool marginsNarrowed() const { return marginRight_ >= 0 && marginRight_ < cols_ - 1; }
  void cursorAfterPrint(int nextCol);
  void applyCursor(const platform::Machine& m);

  const platform::Machine& machine_;
  OutputSink& sink_;
  const TerminalCaps caps_;
  const GlyphTables& glyphs_;
  const int rows_, cols_;
  int visibleRows_, visibleCols_;  // the part of the VRAM the terminal has room for
  int termRows_, termCols_;
  Picture picture_;
  // Rows the terminal may show anything in (before the first paint, after the picture was
  // forgotten): a redraw sends every cell it names there.
  std::vector<uint8_t> unknownRows_;
  PendingCells pending_;  // the cells to be sent with the step
  RowEncoder encoder_;    // and the attributes' colours
  // The row a scroll opened where the terminal did not scroll (its columns openedLeft_ to
  // openedRight_), and what the terminal still shows there, until the step is sent.
  int openedRow_ = -1, openedLeft_ = 0, openedRight_ = 0;
  std::vector<Cell> openedBefore_;
  std::vector<uint8_t> cutEdges_;
  OutputBuffer out_;
  int curRow_ = -1, curCol_ = -1;  // -1: not known (after a last-column write or a margin set)
  int regionTop_ = -1, regionBottom_ = -1, marginLeft_ = -1, marginRight_ = -1;
  int cursorStyle_ = -1;  // 0 hidden, 1 block, 2 underline
  bool repaintPending_ = false;
  FILE* trace_ = nullptr;
  uint64_t traceStart_ = 0;
};

}  // namespace kombalt::terminal
