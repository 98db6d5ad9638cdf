// The fewest bytes that show a run's screens step by step, by the row rule the renderer keeps: at
// the end of each step, every row that differs from what the terminal shows goes in runs of its
// differing cells (widened to whole characters), each after one cursor move, two runs joined where
// the unchanged cells between them take no more bytes than the move, with SGR only for the half
// that changed; where the program scrolled a window the terminal can scroll, the
// scroll region (and margins) and SU or SD come first, and the opened row is sent whole. A row the
// terminal shows already costs nothing. A stamp takes the screen as shown. No test framework
// here: the benchmarks use it too.
#pragma once

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/machine.h"

namespace kombalt::testing {

class LeastStream final : public platform::Display {
 public:
  // `screen` is what the screen shows (a memory display's cells), which the steps are sent from.
  LeastStream(const platform::Machine& m, const std::vector<Cell>& screen, bool leftRightMargins);
  // The bytes of every step so far, and the step count at every stamp.
  std::vector<std::string> steps;
  std::vector<size_t> stamps;
  // A stamp: the screen is taken as it shows now, and what the next step sends starts afresh
  // (colours, cursor, scroll region and margins set again where they are needed).
  void stamp();
  // The bytes that paint the whole screen as it shows now, row after row.
  std::string screenBytes(const platform::Machine& m);
  // The bytes of the steps between two stamps.
  size_t bytesBetween(size_t firstStamp, size_t secondStamp) const;

  void showCells(const platform::Machine&, int, int, platform::Source) override {}
  void scrollWindow(const platform::Machine& m, const platform::ScrollWindow& w) override;
  void paletteChanged(const platform::Machine&, int) override {}
  void endStep(const platform::Machine& m) override;

 private:
  void decode(const Cell* row, uint8_t* kinds) const;
  size_t glyphBytes(const Cell* row, const uint8_t* kinds, int lo, int hi) const;
  void sendSpan(const platform::Machine& m, int row, int lo, int hi, const uint8_t* kinds);
  const std::vector<Cell>& screen_;
  void sgr(const platform::Machine& m, uint8_t attr);
  uint32_t colour(const platform::Machine& m, int vga) const;
  void cup(int row, int col);

  int rows_, cols_;
  bool margins_;
  std::vector<Cell> shown_;
  std::vector<uint8_t> known_;
  std::string step_;
  uint32_t fg_ = ~0u, bg_ = ~0u;
  int curRow_ = -1, curCol_ = -1;
  int top_ = -1, bottom_ = -1, left_ = 0, right_ = -1;
};

}  // namespace kombalt::testing
