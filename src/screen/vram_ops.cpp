#include "screen/vram_ops.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/video.h"
#include "screen/bios_text.h"
#include "screen/screen_context.h"

namespace kombalt {
namespace {

int cellCount() {
  return int(screenContext.rows) * int(screenContext.columns);
}

// The cell at (row, column), or -1 when it lies outside the screen's cells.
int cellIndex(int row, int column) {
  const int at = row * int(screenContext.columns) + column;
  return (row < 0 || column < 0 || at >= cellCount()) ? -1 : at;
}

// Writes bytes from cell `at` on, cut at the end of the VRAM; returns the next cell.
int putBytes(int at, const char* text, TextAttr attr) {
  const int room = cellCount() - at;
  const int n = int(strnlen(text, size_t(std::max(room, 0))));
  Cell* v = screenContext.vram + at;
  const Cell high = Cell(attr << 8);
  for (int i = 0; i < n; ++i) v[i] = Cell(high | uint8_t(text[i]));
  return at + n;
}

// Returns the next cell.
int putGlyph(int at, uint8_t ch, TextAttr attr) {
  if (at >= cellCount()) return at;
  screenContext.vram[at] = Cell(attr << 8 | ch);
  return at + 1;
}

void redraw(int first, int count) {
  count = std::min(count, cellCount() - first);
  if (first >= 0 && count > 0) platform::videoRedraw(screenContext.vram + first, count);
}

struct Window {
  int top, left, bottom, width;
};

// The part of a scroll window that lies on the screen; width 0 or less means nothing to move.
Window clipWindow(int top, int left, int bottom, int right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, int(screenContext.rows) - 1);
  right = std::min(right, int(screenContext.columns));
  return Window{top, left, bottom, (top <= bottom) ? right - left : 0};
}

}  // namespace

void vramPutString(int16_t row, int16_t column, const char* text, TextAttr attr) {
  const int at = cellIndex(row, column);
  if (at >= 0) platform::videoVramWritten(at, putBytes(at, text, attr) - at);
}

void vramPutNumberedLine(int16_t row, int16_t column, const char* label, const char* text,
                         TextAttr labelAttr, TextAttr textAttr, TextAttr endAttr) {
  const int first = cellIndex(row, column);
  if (first < 0) return;
  int at = putBytes(first, label, labelAttr);
  at = putGlyph(at, glyph::kVertical, labelAttr);
  if (at < cellCount()) at = putBytes(at, text, textAttr);
  platform::videoVramWritten(first, putGlyph(at, glyph::kEndOfLine, endAttr) - first);
}

void vramPrintf(int16_t row, int16_t column, TextAttr attr, const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  vramPutString(row, column, buffer, attr);
}

void vramFillRows(int16_t top, int16_t bottom, TextAttr attr) {
  const int t = std::max<int>(top, 0);
  const int b = std::min<int>(bottom, screenContext.rows - 1);
  if (b < t) return;
  std::fill_n(screenContext.vram + t * screenContext.columns, (b - t + 1) * screenContext.columns,
              Cell(attr << 8 | glyph::kBlank));
  platform::videoVramWritten(t * screenContext.columns, (b - t + 1) * screenContext.columns);
}

void vramScrollUp(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr fillAttr) {
  const Window w = clipWindow(top, left, bottom, right);
  if (w.width <= 0) return;
  const int cols = screenContext.columns;
  Cell* row = screenContext.vram + w.top * cols + w.left;
  if (w.width == cols) {  // whole rows: one block
    std::memmove(row, row + cols, size_t(w.bottom - w.top) * cols * sizeof(Cell));
    row += (w.bottom - w.top) * cols;
  } else {
    for (int k = w.top; k < w.bottom; ++k, row += cols) std::memcpy(row, row + cols, w.width * 2);
  }
  std::fill_n(row, w.width, Cell(fillAttr << 8 | glyph::kBlank));
  platform::videoVramWritten(w.top * cols, (w.bottom - w.top + 1) * cols);
}

void vramScrollDown(int16_t top, int16_t left, int16_t bottom, int16_t right, TextAttr fillAttr) {
  const Window w = clipWindow(top, left, bottom, right);
  if (w.width <= 0) return;
  const int cols = screenContext.columns;
  Cell* row = screenContext.vram + w.bottom * cols + w.left;
  if (w.width == cols) {
    row -= (w.bottom - w.top) * cols;
    std::memmove(row + cols, row, size_t(w.bottom - w.top) * cols * sizeof(Cell));
  } else {
    for (int k = w.bottom; k > w.top; --k, row -= cols) std::memcpy(row, row - cols, w.width * 2);
  }
  std::fill_n(row, w.width, Cell(fillAttr << 8 | glyph::kBlank));
  platform::videoVramWritten(w.top * cols, (w.bottom - w.top + 1) * cols);
}

void vramRefreshAll() {
  redraw(0, cellCount());
}

void vramRefreshRows(int16_t top, int16_t bottom) {
  const int t = std::max<int>(top, 0);
  const int b = std::min<int>(bottom, screenContext.rows - 1);
  if (b >= t) redraw(t * screenContext.columns, (b - t + 1) * screenContext.columns);
}

void vramRefreshRow(int16_t row) {
  vramRefreshRows(row, row);
}

void vramRefreshColumns(int16_t column, int16_t count) {
  if (column < 0 || column >= screenContext.columns) return;
  for (int r = 0; r < screenContext.rows; ++r) redraw(r * screenContext.columns + column, count);
}

void endStep() {
  platform::videoEndStep();
}

void forgetShownScreen() {
  platform::videoForgetShown();
}

void showDrawnNow() {
  platform::videoShowNow();
}

void paintAttrRow(int16_t row, int16_t column, int16_t count, TextAttr attr) {
  const int at = cellIndex(row, column);
  if (at < 0 || count <= 0) return;
  const int n = std::min<int>(count, cellCount() - at);
  Cell* v = screenContext.vram + at;
  for (int i = 0; i < n; ++i) v[i] = Cell(attr << 8 | (v[i] & 0xFF));
  platform::videoVramWritten(at, n);
  redraw(at, n);
}

void invertAttrRow(int16_t row, int16_t column, int16_t count) {
  const int at = cellIndex(row, column);
  if (at < 0 || count <= 0 || at + 1 >= cellCount()) return;
  const uint8_t a = uint8_t(screenContext.vram[at + 1] >> 8);
  const TextAttr inverted = (a & 0xF0) ? TextAttr(a >> 4) : TextAttr((a & 0x0F) << 4);
  const int n = std::min<int>(count, cellCount() - at);
  Cell* v = screenContext.vram + at;
  for (int i = 0; i < n; ++i) v[i] = Cell(inverted << 8 | (v[i] & 0xFF));
  platform::videoVramWritten(at, n);
  redraw(at, n);
}

void clearScreen() {
  std::fill_n(screenContext.vram, cellCount(), Cell(uint8_t(screenContext.textColor) << 8 | 0x20));
  platform::videoVramWritten(0, cellCount());
  redraw(0, cellCount());
  setCursor(0, 0);
}

// Formatted by hand: every test line of a timed part takes one.
void formatLineNumber(char* buffer, int n) {
  n = std::clamp(n, 0, 99999);
  for (int i = 4; i >= 0; --i, n /= 10) buffer[i] = char('0' + n % 10);
  buffer[5] = '\0';
  for (int i = 0; i < 4 && buffer[i] == '0'; ++i) buffer[i] = ' ';
}

}  // namespace kombalt
