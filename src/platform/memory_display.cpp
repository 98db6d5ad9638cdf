#include "platform/memory_display.h"

#include <algorithm>

namespace kombalt::platform {

void MemoryDisplay::showCells(const Machine& m, int first, int count, Source why) {
  std::copy_n(m.vram.begin() + first, count, shown.begin() + first);
  log.push_back({why, first, count});
}

void MemoryDisplay::scrollWindow(const Machine& m, const ScrollWindow& w) {
  // A screen that scrolls shows the moved window as the VRAM now holds it.
  for (int r = w.top; r <= w.bottom; ++r) {
    const int at = r * m.columns + w.left;
    std::copy_n(m.vram.begin() + at, w.right - w.left + 1, shown.begin() + at);
  }
  log.push_back({Source::Scroll, w.top, w.bottom});
}

void MemoryDisplay::paletteChanged(const Machine&, int dacIndex) {
  log.push_back({Source::Palette, dacIndex, 0});
}

}  // namespace kombalt::platform
