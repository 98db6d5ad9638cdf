// A machine on the memory backends for tests: MemoryDisplay, scripted keys, manual clock and an
// observable exit, installed as the current machine with the screen context initialised.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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

// Notes the tick of every display request and the attribute of its first cell, to check timing.
struct Stamp {
  uint32_t tick;
  int first, count;
  platform::Source source;
  uint8_t attr;
};

class TickRecorder final : public platform::Display {
 public:
  explicit TickRecorder(platform::ManualClock& clock) : clock_(clock) {}
  std::vector<Stamp> stamps;
  void showCells(const platform::Machine& m, int first, int count, platform::Source why) override {
    stamps.push_back({clock_.ticks, first, count, why, uint8_t(m.vram[first] >> 8)});
  }
  void scrollWindow(const platform::Machine&, const platform::ScrollWindow&) override {}
  void paletteChanged(const platform::Machine&, int) override {}

 private:
  platform::ManualClock& clock_;
};

// The menu item a redraw request shows chosen (the animation paints its 22 cells in 31h), or -1.
int chosenMenuItem(const platform::Machine& m, int first, int count);

// What a whole run did beside its screens: the menu items it chose, in order, and every DAC entry
// it set, with the value it set.
class RunLog final : public platform::Display {
 public:
  struct DacChange {
    int index;
    platform::Rgb6 value;
  };
  std::vector<int> chosenItems;
  std::vector<DacChange> dacChanges;
  void showCells(const platform::Machine& m, int first, int count, platform::Source why) override;
  void scrollWindow(const platform::Machine&, const platform::ScrollWindow&) override {}
  void paletteChanged(const platform::Machine& m, int dacIndex) override {
    dacChanges.push_back({dacIndex, m.dac[size_t(dacIndex)]});
  }
};

// Keys for a whole run: each is handed out once the screen shows its text somewhere (a key with
// no text right after the one before).
class KeysWhenShown final : public platform::KeySource {
 public:
  explicit KeysWhenShown(const TestMachine& t) : t_(t) {}
  void add(const std::string& text, platform::KeyStroke key) { script_.push_back({text, key}); }
  void pump(platform::KeyBuffer& buffer, uint32_t) override;

 private:
  const TestMachine& t_;
  std::vector<std::pair<std::string, platform::KeyStroke>> script_;
  size_t seen_ = 0;
};

// Ticks that run on as the program reads them (about 2,000 readings a tick), and a microsecond
// clock that moves 1 ms at every reading: every timed part lasts exactly 1 ms. With `growth`,
// each reading moves it that much further than the one before, so no two samples are equal.
class StampClock final : public platform::Clock {
 public:
  uint32_t ticksSinceMidnight() override;
  uint64_t monotonicMicros() override {
    micros += step;
    step += growth;
    if (atRead) atRead(++stamps, micros);
    return micros;
  }
  platform::DateTime now() override { return {2026, 12, 20, 9, 5, 0, 0}; }
  void sleepMicros(uint64_t us) override { micros += us; }
  uint64_t micros = 0, step = 1000, growth = 0;
  // Called at every stamp with its number (from 1) and the time it gives, which it may move on.
  std::function<void(int stamp, uint64_t& micros)> atRead;
  int stamps = 0;

 private:
  uint32_t ticks_ = 1000, reads_ = 0;
};

// The Shift-JIS (CP932) bytes of a UTF-8 text, so tests can be written in readable Japanese.
std::string sjis(const std::string& utf8);
// Shift-JIS bytes compared as text: a failing assertion shows them as UTF-8 (a byte that is no
// CP932 as \xNN), not as a row of escapes.
struct SjisText {
  std::string bytes;
  bool operator==(const SjisText&) const = default;
};
void PrintTo(const SjisText& text, std::ostream* os);
// `count` character bytes of what the screen shows from (row, col).
std::string shownText(const TestMachine& t, int row, int col, int count);
// The same as text to compare with sjis("...").
inline SjisText shownSjis(const TestMachine& t, int row, int col, int count) {
  return {shownText(t, row, col, count)};
}

}  // namespace kombalt::testing
