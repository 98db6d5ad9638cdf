// The palette colour the run changes: the DAC register that attribute colour 1 selects and its
// red, green and blue, saved before the run darkens it and put back at every way out.
#pragma once

#include <cstdint>

namespace kombalt {

struct SavedPalette {
  int16_t reg, red, green, blue;
};

// Colour 1's VGA default until the run saves the real one, so an early abort restores blue.
extern SavedPalette savedPalette;

}  // namespace kombalt
