// Thin operations over the video BIOS: strings, text colour, cursor and shape, cell rectangles,
// teletype, one-line scrolling and palette colours. What they write shows at once and is carried
// into the virtual VRAM, so it survives later redraws.
#pragma once

#include <cstdint>

#include "screen/types.h"

namespace kombalt {

// Bytes from (row, column) in attr; 08h moves the cursor back instead of being written.
void biosPutString(int16_t row, int16_t column, const char* text, TextAttr attr);
void putStringAtCursor(const char* text);
void setTextColor(uint16_t attr);
void setCursor(int16_t row, int16_t column);
int16_t getCursorRow();
int16_t getCursorCol();
// 0 hidden, 1 scan lines 0-7, 2 scan lines 4-7; any other value changes nothing.
void setCursorShape(int16_t shape);

// Rectangles with bottom and right exclusive; the buffer holds character and attribute byte
// pairs, row after row. A negative height or width does nothing.
void saveScreenRect(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer);
void restoreScreenRect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                       const uint8_t* buffer);
void putCellRect(int16_t top, int16_t left, int16_t bottom, int16_t right, const uint8_t* buffer);

void biosTeletype(uint8_t character);
// Rows top..bottom and columns left..right, both inclusive; right may be one past the screen.
void biosScrollUp(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr fillAttr);
void biosScrollDown(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr fillAttr);

int16_t getPaletteRegister(int16_t index);
// component 1 red, 2 green, 3 blue; 0 for any other component.
int16_t getDacColor(int16_t reg, int16_t component);
void setDacColor(int16_t reg, int16_t red, int16_t green, int16_t blue);

}  // namespace kombalt
