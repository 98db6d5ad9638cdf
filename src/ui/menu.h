// The pop-up menu that announces each phase of a run, the pause between its steps (a key there
// stops the run), and the function-key bar of the test screens.
#pragma once

#include <cstdint>

#include "screen/types.h"

namespace kombalt {

enum MenuItem : int16_t {
  MenuAbort = 0,
  MenuSideBySide = 1,
  MenuStacked = 2,
  MenuPaging = 3,
  MenuScroll = 4,
  MenuVirtualVram = 5,
  MenuBios = 6,
  MenuFileOpen = 7,
};

// What a key in a pause calls: the program's abort, which never returns.
using AbortHandler = void (*)(int16_t skipMenu);
void setAbortHandler(AbortHandler handler);

// Opens the menu at (top, left), runs its highlight down to `item` and closes it again, putting
// back what was under it; MenuAbort leaves the menu on screen. Items outside 0 to 7 draw nothing.
void animateMenu(int16_t top, int16_t left, int16_t item);
void drawMenuItem(int16_t row, int16_t left, const char* keyText, const char* label);
// Waits `ticks` timer ticks, looking at the keyboard before every clock reading; a key (other
// than an unmapped extended one) aborts the run. A wait across midnight ends too.
void delayTicks(int16_t ticks);
// An unattended run draws the animation without its pauses; a key still aborts.
void skipMenuPauses(bool skip);
// A key that has come aborts the run, as one in a pause does; nothing when none has.
void abortOnKey();
// The labels " F01 " to " F12 " into the VRAM of `row`; they show with the row's next redraw.
void drawKeyBar(int16_t row, int16_t columns, TextAttr attr);

}  // namespace kombalt
