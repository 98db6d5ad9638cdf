#include "ui/frames.h"

#include <cstring>

#include "screen/bios_text.h"
#include "screen/vram_ops.h"

namespace kombalt {
namespace {

// One row of a frame: its two edge glyphs and what lies between them.
void putFrameRow(int16_t row, int16_t left, int w, uint8_t first, uint8_t fill, uint8_t last,
                 TextAttr attr) {
  char line[128];
  line[0] = char(first);
  memset(line + 1, fill, size_t(w - 1));
  line[w] = char(last);
  line[w + 1] = '\0';
  biosPutString(row, left, line, attr);
}

}  // namespace

void drawFrame(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr attr) {
  if (bottom <= top || right <= left) return;
  const int w = right - left;
  if (w > 126) return;  // more than the 128-byte line buffer holds
  putFrameRow(top, left, w, glyph::kTopLeft, glyph::kHorizontal, glyph::kTopRight, attr);
  for (int16_t r = int16_t(top + 1); r < bottom; ++r)
    putFrameRow(r, left, w, glyph::kVertical, glyph::kBlank, glyph::kVertical, attr);
  putFrameRow(bottom, left, w, glyph::kBottomLeft, glyph::kHorizontal, glyph::kBottomRight, attr);
}

void paintRows(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr attr) {
  const int16_t width = int16_t(right - left);
  if (width <= 0) return;  // nothing between the columns
  for (int16_t r = top; r <= bottom; ++r) paintAttrRow(r, left, width, attr);
}

}  // namespace kombalt
