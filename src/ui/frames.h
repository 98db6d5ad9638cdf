// Boxes of DOS/V line-drawing glyphs and coloured bands: the base of every box and bar.
// drawFrame takes bottom and right inclusive; paintRows takes bottom inclusive, right exclusive.
#pragma once

#include <cstdint>

#include "screen/types.h"

namespace kombalt {

// A frame wider than 127 columns does not fit the line buffer and is not drawn at all.
void drawFrame(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr attr);
void paintRows(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr attr);

}  // namespace kombalt
