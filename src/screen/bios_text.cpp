#include "screen/bios_text.h"

#include <cstring>

#include "platform/video.h"
#include "screen/screen_context.h"

namespace kombalt {
namespace {

template <typename RowCall>
void forEachRectRow(int16_t top, int16_t left, int16_t bottom, int16_t right, RowCall call) {
  const int height = bottom - top, width = right - left;
  if (height < 0 || width < 0) return;
  for (int r = 0; r < height; ++r) call(top + r, left, width, size_t(r) * width * 2);
}

}  // namespace

void biosPutString(int16_t row, int16_t column, const char* text, TextAttr attr) {
  platform::videoWriteString(row, column, attr, reinterpret_cast<const uint8_t*>(text),
                             int(strlen(text)));
}

void putStringAtCursor(const char* text) {
  int row = 0, col = 0;
  platform::videoGetCursor(row, col);
  platform::videoWriteString(row, col, uint8_t(screenContext.textColor),
                             reinterpret_cast<const uint8_t*>(text), int(strlen(text)));
}

void setTextColor(uint16_t attr) {
  screenContext.textColor = attr & 0xFF;
}

void setCursor(int16_t row, int16_t column) {
  platform::videoSetCursor(row, column);
}

int16_t getCursorRow() {
  int row = 0, col = 0;
  platform::videoGetCursor(row, col);
  return int16_t(row);
}

int16_t getCursorCol() {
  int row = 0, col = 0;
  platform::videoGetCursor(row, col);
  return int16_t(col);
}

void setCursorShape(int16_t shape) {
  static constexpr uint16_t kShapes[3] = {0x2000, 0x0007, 0x0407};
  if (shape >= 0 && shape <= 2) platform::videoSetCursorShape(kShapes[shape]);
}

void saveScreenRect(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer) {
  forEachRectRow(top, left, bottom, right, [&](int row, int col, int width, size_t at) {
    platform::videoReadCells(row, col, buffer + at, width);
  });
}

void restoreScreenRect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                       const uint8_t* buffer) {
  forEachRectRow(top, left, bottom, right, [&](int row, int col, int width, size_t at) {
    platform::videoWriteCells(row, col, buffer + at, width);
  });
}

void putCellRect(int16_t top, int16_t left, int16_t bottom, int16_t right, const uint8_t* buffer) {
  restoreScreenRect(top, left, bottom, right, buffer);
}

void biosTeletype(uint8_t character) {
  platform::videoTeletype(character);
}

void biosScrollUp(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr fillAttr) {
  platform::videoScroll(true, fillAttr, top, left, bottom, right);
}

void biosScrollDown(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr fillAttr) {
  platform::videoScroll(false, fillAttr, top, left, bottom, right);
}

int16_t getPaletteRegister(int16_t index) {
  return platform::videoReadPaletteRegister(index);
}

int16_t getDacColor(int16_t reg, int16_t component) {
  uint8_t rgb[3] = {};
  platform::videoReadDac(reg, rgb[0], rgb[1], rgb[2]);
  return (component >= 1 && component <= 3) ? rgb[component - 1] : 0;
}

void setDacColor(int16_t reg, int16_t red, int16_t green, int16_t blue) {
  platform::videoSetDac(reg, uint8_t(red), uint8_t(green), uint8_t(blue));
}

}  // namespace kombalt
