#include "bench/part_screen.h"

#include "bench/part_table.h"
#include "screen/bios_text.h"
#include "screen/vram_ops.h"
#include "ui/menu.h"

namespace kombalt {

const char* methodName(Method m) {
  return m == Direct ? "DIRECT" : "BIOS  ";
}

int16_t methodMenuItem(Method m) {
  return m == Direct ? MenuVirtualVram : MenuBios;
}

void announceMethod(Method m, int16_t row, int16_t column, TextAttr a) {
  animateMenu(2, 2, methodMenuItem(m));
  biosPutString(row, column, methodName(m), a);
}

void announcePart(Part p, int k) {
  animateMenu(2, 2, partInfo(p).menu[k]);
}

void putTestLine(int16_t row, const char* label, const char* text) {
  vramPutNumberedLine(row, 0, label, text, attr::kLabel, attr::kText, attr::kEndMark);
}

void putNumberedTestLine(BenchRun& run, int16_t row, int number, const char* text) {
  formatLineNumber(run.labelBuffer, number);
  putTestLine(row, run.labelBuffer, text);
}

void scrollWindow(Method m, Direction d, int16_t top, int16_t left, int16_t bottom,
                  int16_t vramRight, int16_t biosRight) {
  const bool up = d == Direction::Up;
  if (m == Direct)
    (up ? vramScrollUp : vramScrollDown)(top, left, bottom, vramRight, attr::kOpenedRow);
  else
    (up ? biosScrollUp : biosScrollDown)(top, left, bottom, biosRight, attr::kOpenedRow);
}

}  // namespace kombalt
