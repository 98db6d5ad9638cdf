// The emulated screen on a real VT terminal. It keeps what the terminal shows (cells and how each
// column is drawn: single glyph, left or right half of a wide one) and turns each service call
// into one write: CUP only where the cursor is not, SGR only for the half that changed, native
// scrolling in scroll regions (and left/right margins where the terminal has them). Cell content
// never reaches the terminal raw: only these sequences and the UTF-8 of the glyph table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/machine.h"

namespace kombalt::platform {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

struct TerminalCaps {
  bool leftRightMargins = false;  // DECLRMM / DECSLRM
  bool wideAmbiguous = false;     // East Asian ambiguous glyphs take two columns
  bool scrollUpDown = true;       // SU / SD; else IND / RI inside the region
};

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(const Machine& m, OutputSink& sink, TerminalCaps caps);

  // Puts the terminal in the state the renderer relies on and paints the whole VRAM.
  void begin(const Machine& m);
  // The sequences that undo begin: SGR 0, margins mode off, no scroll region, autowrap on, the
  // cursor visible in its default shape; then CUP to the BIOS cursor position.
  static constexpr char kRestoreModes[] = "\x1b[0m\x1b[?69l\x1b[r\x1b[?7h\x1b[0 q\x1b[?25h";
  static std::string restoreSequence(int cursorRow, int cursorCol);
  // The next service call repaints the whole screen from the VRAM (after a resize or a resume).
  void requestRepaint() { repaintPending_ = true; }

  void showCells(const Machine& m, int first, int count, Source why) override;
  void scrollWindow(const Machine& m, const ScrollWindow& w) override;
  void paletteChanged(const Machine& m, int dacIndex) override;
  void endCall(const Machine& m) override;

  // What the terminal shows, cell by cell.
  const std::vector<Cell>& shownCells() const { return shown_; }

 private:
  enum Kind : uint8_t { Single, Lead, Trail };

  void decodeRow(int row, uint8_t* kinds) const;
  void renderRange(int row, int c0, int c1);
  void emitCell(int row, int col, Kind kind);
  void repaintAll(const Machine& m);
  void reconcileWindow(const ScrollWindow& w);
  void scrollNatively(const ScrollWindow& w);
  void paintOpenedRow(const ScrollWindow& w);
  void updateColours(const Machine& m);

  void moveTo(int row, int col);
  void setAttr(uint8_t attr);
  void setRegion(int top, int bottom);
  void setMargins(int left, int right);
  void applyCursor(const Machine& m);
  void flush();

  OutputSink& sink_;
  const TerminalCaps caps_;
  const int rows_, cols_;
  std::vector<Cell> shown_;
  std::vector<uint8_t> kinds_;
  std::vector<uint8_t> scratch_;
  std::string out_;
  uint32_t colourSpec_[16] = {};   // per VGA colour: terminal colour index | flag, or 24-bit RGB
  int curRow_ = -1, curCol_ = -1;  // -1: not known (after a last-column write or a margin set)
  uint32_t fg_ = ~0u, bg_ = ~0u;
  int regionTop_ = -1, regionBottom_ = -1, marginLeft_ = -1, marginRight_ = -1;
  int cursorStyle_ = -1;  // 0 hidden, 1 block, 2 underline
  bool repaintPending_ = false;
};

}  // namespace kombalt::platform
