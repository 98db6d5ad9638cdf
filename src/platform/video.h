// Interrupt 10h of the emulated DOS/V PC, on the current machine, page 0. Every service clips to
// the screen: whatever a caller passes, nothing outside the VRAM or the caller's buffer is touched.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace kombalt::platform {

void videoSetCursorShape(uint16_t cx);    // AH=01h; 2000h hides
void videoSetCursor(int row, int col);    // AH=02h
void videoGetCursor(int& row, int& col);  // AH=03h
// AH=06h (up) / AH=07h (down), one line; bounds inclusive, a right or bottom past the screen ends
// the window at the screen's edge.
void videoScroll(bool up, uint8_t fillAttr, int top, int left, int bottom, int right);
void videoTeletype(uint8_t ch);                                  // AH=0Eh
uint8_t videoReadPaletteRegister(int index);                     // AX=1007h
void videoSetDac(int reg, uint8_t r, uint8_t g, uint8_t b);      // AX=1010h
void videoReadDac(int reg, uint8_t& r, uint8_t& g, uint8_t& b);  // AX=1015h
// AX=1301h: bytes in one attribute, cursor behind the last; 08h moves the cursor back instead.
void videoWriteString(int row, int col, uint8_t attr, const uint8_t* bytes, int count);
// AX=1303h and AX=1320h: character and attribute byte pairs.
void videoWriteCells(int row, int col, const uint8_t* pairs, int count);
// AX=1310h: what the screen shows, as character and attribute byte pairs.
void videoReadCells(int row, int col, uint8_t* pairs, int count);
// AX=1131h: the V-Text mode table; count 0 where there is none.
const VTextEntry* videoVTextTable(int& count);
uint16_t videoStatusLines();  // AX=1D02h
// AH=FEh: the first cell of the virtual VRAM.
Cell* videoVirtualVram();
// AH=FFh: show `count` cells from `first` (a cell of the virtual VRAM); the count runs on across
// row ends. A request naming cells outside the VRAM is cut to it.
void videoRedraw(const Cell* first, int count);
// Not BIOS services: the program says that one step of a timed part ends here, or that what the
// screen is believed to show is to be sent afresh by the next redraws.
void videoEndStep();
void videoForgetShown();
void videoShowNow();
// Not a BIOS service: the program wrote cells first to first + count - 1 of the VRAM itself (the
// emulated memory's record of it; the displays are not told until a redraw).
void videoVramWritten(int first, int count);
// Waits until the display shows everything the services have sent (the measurement barrier).
// Returns the stamp's time where the wait took it itself, else 0.
uint64_t videoWaitUntilShown();
// The terminal behind the display, as far as the session knows it.
const TerminalFacts& videoTerminal();

}  // namespace kombalt::platform
