// The emulated DOS/V PC: virtual VRAM, BIOS data area values, cursor, palette, keyboard buffer and
// V-Text mode table, with the backends chosen at start. The services in video.h, bios_keyboard.h
// and bios_data.h act on the current machine; only the text-screen library calls them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cell.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/process_exit.h"
#include "platform/terminal_facts.h"

namespace kombalt::platform {

struct Rgb6 {
  uint8_t r, g, b;  // 0 to 63
  bool operator==(const Rgb6&) const = default;
};

struct VTextEntry {
  uint8_t bytes[16];
};

struct MachineConfig {
  int rows = 25;
  int columns = 80;
  uint8_t videoMode = 0;  // 0: derived from the size (03h for 80 x 25, else 70h)
  uint8_t charHeight = 16;
  uint8_t fontWidth = 8;
  uint8_t fontHeight = 16;
  bool vtextTable = true;
  uint16_t statusLines = 0;
};

struct Machine {
  int rows = 0, columns = 0;
  std::vector<Cell> vram;
  // Rows the program wrote directly since the displays were last told of them whole, as a
  // memory controller's dirty bits: only there may a display's picture differ from the VRAM.
  std::vector<uint8_t> writtenRows;
  uint8_t videoMode = 0;
  uint8_t charHeight = 16;
  int cursorRow = 0, cursorCol = 0;
  uint16_t cursorShape = 0x0607;
  std::array<uint8_t, 16> paletteRegs{};
  std::array<Rgb6, 256> dac{};
  KeyBuffer keys;
  std::vector<VTextEntry> vtextTable;
  uint16_t statusLines = 0;
  TerminalFacts terminal;

  std::vector<Display*> displays;
  KeySource* keySource = nullptr;
  Clock* clock = nullptr;
  ProcessExit* processExit = nullptr;
  // Returns once the screen shows everything sent so far; empty for a display that shows at once.
  // Its result is the stamp's time on `clock` where the wait took it itself (the time the output
  // was drained, for an answer that never came), else 0: the clock is read after it returns.
  std::function<uint64_t()> waitUntilShown;

  int cellCount() const { return rows * columns; }
};

// Power-on state: blank VRAM in 07h, cursor at (0, 0), the VGA palette and DAC defaults.
void powerOn(Machine& m, const MachineConfig& config);

// The mode a terminal of this size gives: 03h for 80 x 25, 70h for any other size of at least 80
// columns and 24 rows, and for anything smaller kTooSmallMode, which the program refuses.
constexpr uint8_t kTooSmallMode = 0x07;
uint8_t videoModeForSize(int rows, int columns);

// The VGA default of DAC entry i, for the entries the power-on palette selects.
Rgb6 vgaDefaultDac(int index);
// The VGA default shade of text colour c (0 to 15).
Rgb6 vgaTextColour(int c);

void setCurrentMachine(Machine* m);
Machine& currentMachine();

// Services that change the screen end by telling every display that the call is over.
void endServiceCall(Machine& m);

}  // namespace kombalt::platform
