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

// Saves colour 1 and makes it the run's darker blue (red 0, green 0, blue 22 of 63).
void darkenColourOne();
// Puts the saved colour back.
void restoreColourOne();

}  // namespace kombalt
