// A machine on the memory backends for tests: MemoryDisplay, scripted keys, manual clock and an
// observable exit, installed as the current machine with the screen context initialised.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/memory_display.h"
#include "support/printers.h"

namespace kombalt::testing {

struct TestMachine {
  explicit TestMachine(platform::MachineConfig config = {});
  ~TestMachine();

  platform::Machine m;
  platform::ManualClock clock;
  platform::ScriptedKeyboard keys;
  platform::ObservableExit exit;
  std::unique_ptr<platform::MemoryDisplay> display;

  // A picture of rows [top, bottom] of what the screen shows (or of the VRAM): one line a row,
  // bytes 20h-7Eh as themselves, a blank as "·", any other byte as "?".
  std::string shown(int top, int bottom) const;
  std::string vram(int top, int bottom) const;
  uint8_t shownChar(int row, int col) const;
  uint8_t shownAttr(int row, int col) const;
  uint8_t vramChar(int row, int col) const;
  uint8_t vramAttr(int row, int col) const;
};

platform::MachineConfig sized(int rows, int columns);

// The Shift-JIS (CP932) bytes of a UTF-8 text, so tests can be written in readable Japanese.
std::string sjis(const std::string& utf8);
// `count` character bytes of what the screen shows from (row, col).
std::string shownText(const TestMachine& t, int row, int col, int count);

}  // namespace kombalt::testing
