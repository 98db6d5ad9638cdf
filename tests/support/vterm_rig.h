// A machine with both displays attached: MemoryDisplay says what the screen should show, and the
// bytes of TerminalDisplay go into libvterm, a real VT emulator, whose cells must agree.
#pragma once

#include <vterm.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_machine.h"
#include "terminal/terminal_display.h"

namespace kombalt::testing {

class VtermRig : public terminal::OutputSink {
 public:
  VtermRig(int rows, int columns, terminal::TerminalCaps caps = {});
  ~VtermRig() override;

  void write(std::string_view bytes) override;
  // Everything the renderer sent, once what it gathered is written (as a wait or a stamp would).
  std::string& sent();
  // Empty when libvterm shows exactly what the memory display shows; else the first mismatches.
  std::string mismatches(int limit = 5) const;
  // Whether libvterm's cursor stands at the BIOS cursor (checked only while it is visible).
  bool cursorAgrees() const;

  TestMachine t;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  std::unique_ptr<terminal::TerminalDisplay> display;
  std::string output;  // everything the renderer has written so far
  int writes = 0;      // in how many writes
  // A terminal set for CJK widths that never said so: every ambiguous glyph the renderer sends
  // reaches libvterm as a wide one.
  bool widenAmbiguous = false;
  std::vector<int> propsSet;  // VTermProp values libvterm was told to change
  std::string answers;        // what libvterm answered (replies to queries)
  bool cursorVisible = true;
};

// Terminals with left/right margins keep the cursor on the right-margin column after printing
// into it (xterm, mlterm); libvterm moves past it. Returns where in `bytes` a glyph follows one
// printed in a narrowed right-margin column without a cursor move between them; empty if nowhere.
std::string checkMarginPrints(const std::string& bytes, int columns);

// Checks that `bytes` hold only valid UTF-8 and the renderer's own escape sequences (CSI with
// parameters and one of the finals it uses, never one that changes autowrap); returns a
// description of the first offence.
std::string checkRendererBytes(const std::string& bytes);

// A model of the cursor's column on the byte stream (glyph widths as wcwidth gives them): where
// a glyph is printed with no room left in the row, so that the terminal would wrap it (and on the
// last row scroll); empty if nowhere.
std::string checkNoWrap(const std::string& bytes, int columns);

}  // namespace kombalt::testing
