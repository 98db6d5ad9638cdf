// What the timed parts' screens share: their attributes, the method names and menu items, the
// numbered test line, and the scroll of a window by either method.
#pragma once

#include <cstdint>

#include "bench/bench_run.h"
#include "screen/types.h"

namespace kombalt {

namespace attr {
constexpr TextAttr kLabel = 0x1A, kText = 0x1F, kEndMark = 0x1E;  // a numbered test line
constexpr TextAttr kTextFill = 0x10, kOpenedRow = 0x1F;  // the text area; a row a scroll opens
constexpr TextAttr kTitleBar = 0x70, kMethodName = 0x74;
}  // namespace attr

// "DIRECT" or "BIOS  " (six characters, so that either covers the other).
const char* methodName(Method m);
// The menu item that announces the method's run.
int16_t methodMenuItem(Method m);
// The menu animation of the method, then its name at (row, column).
void announceMethod(Method m, int16_t row, int16_t column, TextAttr attr);
// The menu animation of the part's k-th item of the part table.
void announcePart(Part p, int k);

// label, bar glyph, text and end mark into the VRAM at column 0 of `row`, in the test-line colours.
void putTestLine(int16_t row, const char* label, const char* text);
// The label of line `number` into the run's label buffer, then the line.
void putNumberedTestLine(BenchRun& run, int16_t row, int number, const char* text);

// Which way a window's text moves by one line: up (the view goes on through the text, a new
// line at the bottom) or down (back, a new line at the top).
enum class Direction : uint8_t { Up, Down };

// The window of rows top..bottom from column `left` scrolled one line by method m, the opened
// row blank in 1Fh: Direct moves the VRAM up to column vramRight - 1, Bios hands biosRight to
// the video BIOS as the window's last column.
void scrollWindow(Method m, Direction d, int16_t top, int16_t left, int16_t bottom,
                  int16_t vramRight, int16_t biosRight);

}  // namespace kombalt
