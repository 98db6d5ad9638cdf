// A display that keeps what a screen would show as a second cell array, apart from the VRAM, and
// a log of every request it received. Used by tests and for headless runs.
#pragma once

#include <vector>

#include "platform/display.h"
#include "platform/machine.h"

namespace kombalt::platform {

struct DisplayRequest {
  Source source;
  int first;  // VRAM cell; for a scroll, the window's top row
  int count;  // cells; for a scroll, the window's bottom row
  bool operator==(const DisplayRequest&) const = default;
};

class MemoryDisplay final : public Display {
 public:
  explicit MemoryDisplay(const Machine& m) : shown(m.vram) {}

  std::vector<Cell> shown;
  std::vector<DisplayRequest> log;

  void showCells(const Machine& m, int first, int count, Source why) override;
  void scrollWindow(const Machine& m, const ScrollWindow& w) override;
  void paletteChanged(const Machine& m, int dacIndex) override;
};

}  // namespace kombalt::platform
