// The Direct method: writes into the virtual VRAM, line moves by copying, and redraw requests for
// chosen runs of cells. Writes show nothing until a redraw covers them; paintAttrRow,
// invertAttrRow and clearScreen redraw what they change. Every operation is cut to the VRAM.
#pragma once

#include <cstdint>

#include "screen/types.h"

namespace kombalt {

void vramPutString(int16_t row, int16_t column, const char* text, TextAttr attr);
// label in labelAttr, 05h in labelAttr, text in textAttr, 1Bh in endAttr.
void vramPutNumberedLine(int16_t row, int16_t column, const char* label, const char* text,
                         TextAttr labelAttr, TextAttr textAttr, TextAttr endAttr);
// Formats into 128 bytes (a longer result is cut to 127) and writes it as vramPutString does.
void vramPrintf(int16_t row, int16_t column, TextAttr attr, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void vramFillRows(int16_t top, int16_t bottom, TextAttr attr);
// Rows top..bottom (inclusive), columns left..right-1 move one row; the opened row is blanks.
void vramScrollUp(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr fillAttr);
void vramScrollDown(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr fillAttr);

void vramRefreshAll();
void vramRefreshRows(int16_t top, int16_t bottom);
void vramRefreshRow(int16_t row);
// One request of count cells from (r, column) for every screen row r.
void vramRefreshColumns(int16_t column, int16_t count);

// Marks the end of one step of a timed part: nothing on the screen changes, but what the step
// drew reaches the screen now.
void endStep();
// Before a timed part's start screen: the redraws that follow send every cell they name, whatever
// the screen is believed to show already, so that a part starts from what it draws.
void forgetShownScreen();
// What has been drawn reaches the screen now, before something that may take a while.
void showDrawnNow();

void paintAttrRow(int16_t row, int16_t column, int16_t count, TextAttr attr);
// All count cells get one attribute derived from the second cell's: its background as the new
// foreground on black, or, on a black background, its foreground as the new background.
void invertAttrRow(int16_t row, int16_t column, int16_t count);
void clearScreen();

// n as five characters, leading zeros of the first four shown as blanks, and a zero byte.
void formatLineNumber(char* buffer, int n);

}  // namespace kombalt
