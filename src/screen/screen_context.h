// The screen geometry, video mode, virtual-VRAM address, half-width font size and current text
// colour, filled from the BIOS data area and the video BIOS; read by every drawing operation.
#pragma once

#include <cstdint>

#include "screen/types.h"

namespace kombalt {

struct ScreenContext {
  uint16_t textColor = 0x0F;
  int16_t rows = 0;
  int16_t columns = 0;
  int16_t videoMode = 0;
  int16_t charHeight = 0;
  Cell* vram = nullptr;
  int16_t fontWidth = 0;
  int16_t fontHeight = 0;
};

extern ScreenContext screenContext;

void screenInit();
// Looks up the half-width font of the current mode at this text size; only the low bytes of the
// two values are compared. Leaves the font fields alone when no entry matches.
void lookupVTextFont(int16_t columns, int16_t rows);
int16_t getStatusLineCount();

}  // namespace kombalt
