// What the test screens share: their attributes, the method names and menu items, the title-bar
// labels and the numbered test line.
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

// label, bar glyph, text and end mark into the VRAM at column 0 of `row`, in the test-line colours.
void putTestLine(int16_t row, const char* label, const char* text);
// The label of line `number` into the run's label buffer, then the line.
void putNumberedTestLine(BenchRun& run, int16_t row, int number, const char* text);

}  // namespace kombalt
