// What a screen backend is told by the emulated video BIOS. The machine changes its VRAM first and
// then names the cells whose shown content must now follow it; a backend never reads VRAM cells it
// was not told about, so direct VRAM writes stay invisible until a redraw names them.
#pragma once

#include <cstdint>

namespace kombalt::platform {

struct Machine;

// Which service made a display request; kept in the request log of the memory display.
enum class Source : uint8_t {
  Redraw,       // AH=FFh, redraw from the virtual VRAM
  WriteString,  // AX=1301h
  WriteCells,   // AX=1303h / AX=1320h
  Teletype,     // AH=0Eh
  Scroll,       // AH=06h / AH=07h
  Palette,      // AX=1010h
};

// A one-line scroll of a window; bounds inclusive and already clipped to the screen.
struct ScrollWindow {
  int top, left, bottom, right;
  bool up;
  uint8_t fillAttr;
};

class Display {
 public:
  virtual ~Display() = default;
  // Cells first .. first + count - 1 of the VRAM (running on across row ends) are to be shown.
  virtual void showCells(const Machine& m, int first, int count, Source why) = 0;
  // The VRAM window has already moved; the display moves what it shows the same way.
  virtual void scrollWindow(const Machine& m, const ScrollWindow& w) = 0;
  // A DAC register got new values.
  virtual void paletteChanged(const Machine& m, int dacIndex) = 0;
  // The service call that made the requests above is ending; the cursor is where it will stay.
  virtual void endCall(const Machine&) {}
  // One step of a timed part has ended (a screen, a row, a scroll step with its new line): what
  // it drew is to reach the screen now.
  virtual void endStep(const Machine&) {}
  // What the screen is believed to show is not to be trusted: the next redraws show every cell
  // they name.
  virtual void forgetPicture(const Machine&) {}
  // What has been drawn is to reach the screen now (the program is about to do something that
  // may take a while).
  virtual void showNow(const Machine&) {}
};

}  // namespace kombalt::platform
