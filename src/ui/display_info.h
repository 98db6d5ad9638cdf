// The display-information box: video mode, text size, resolution and font sizes, shown in a
// 43-column frame and kept as two report lines.
#pragma once

#include <cstdint>

namespace kombalt {

extern char modeInfoLine[60];
extern char fontInfoLine[60];

struct Resolution {
  int16_t width, height;
};

// The screen resolution a text screen of `pixelRows` scan lines and `rows` rows stands for.
Resolution resolutionFor(int pixelRows, int rows);
// The full-width font height shown beside a half-width font of this height.
int16_t kanjiHeightFor(int16_t fontHeight);

// row is the box's first interior row, col its left edge; the frame takes the row above. Leaves
// the cursor hidden, after the font line, and the text colour 0Fh.
void showDisplayInfo(int16_t row, int16_t col);

}  // namespace kombalt
