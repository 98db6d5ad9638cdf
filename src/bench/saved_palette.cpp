#include "bench/saved_palette.h"

#include "screen/bios_text.h"

namespace kombalt {

SavedPalette savedPalette = {1, 0, 0, 42};

void darkenColourOne() {
  const int16_t reg = getPaletteRegister(1);
  savedPalette = SavedPalette{reg, getDacColor(reg, 1), getDacColor(reg, 2), getDacColor(reg, 3)};
  setDacColor(reg, 0, 0, 0x16);
}

void restoreColourOne() {
  setDacColor(savedPalette.reg, savedPalette.red, savedPalette.green, savedPalette.blue);
}

}  // namespace kombalt
