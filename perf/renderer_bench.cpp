// The terminal renderer into a null sink: bytes and time per service call for the three steps
// the benchmark repeats most, beside the least bytes that could show the same change (the UTF-8
// of the glyphs, one CUP per row, the SGR changes).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/glyphs.h"
#include "platform/machine.h"
#include "platform/terminal_display.h"
#include "screen/bios_text.h"
#include "screen/screen_context.h"
#include "screen/vram_ops.h"

namespace {

using namespace kombalt;

class CountingSink final : public platform::OutputSink {
 public:
  size_t bytes = 0;
  size_t writes = 0;
  void write(std::string_view b) override {
    bytes += b.size();
    ++writes;
  }
};

// Mixed editor text: kanji, kana, ASCII and full-width punctuation, as Shift-JIS.
const char* const kLines[] = {
    "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67 int main(void) { return 0; }",
    "\x82\xb1\x82\xea\x82\xcd\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x82\xcc\x8e\x8e\x8c\xb1\x82"
    "\xc5\x82\xb7\x81\x42",
    "for (i = 0; i < 256; i++) /* \x8d\x73\x82\xf0\x90\x94\x82\xa6\x82\xe9 */",
    "\x81\x75\x95\xb6\x8e\x9a\x8f\x6f\x97\xcd\x81\x76\x82\xc6\x81\x75\x83\x58\x83\x4e\x83\x8d\x81"
    "\x5b\x83\x8b\x81\x76",
};

struct Rig {
  platform::Machine m;
  CountingSink sink;
  std::unique_ptr<platform::TerminalDisplay> display;
  Rig() {
    platform::MachineConfig c;
    platform::powerOn(m, c);
    display = std::make_unique<platform::TerminalDisplay>(m, sink, platform::TerminalCaps{});
    m.displays.push_back(display.get());
    platform::setCurrentMachine(&m);
    screenInit();
    display->begin(m);
    setCursorShape(0);
    clearScreen();
    paintRows(0, 0x70);
    paintRows(1, 0x10);
    for (int r = 1; r <= 23; ++r) putLine(int16_t(r), r);
    vramRefreshAll();
    sink.bytes = sink.writes = 0;
  }
  void paintRows(int row, uint8_t attr) {
    for (int r = row; r <= (row == 0 ? 0 : 23); ++r) paintAttrRow(int16_t(r), 0, 80, attr);
  }
  void putLine(int16_t row, int n) {
    char label[6];
    formatLineNumber(label, n);
    vramPutNumberedLine(row, 0, label, kLines[n % 4], 0x1A, 0x1F, 0x1E);
  }
};

// The least bytes that show rows top..bottom as they stand: glyphs, one CUP a row, SGR changes.
size_t leastBytes(const platform::Machine& m, int top, int bottom) {
  size_t bytes = 0;
  int fg = -1, bg = -1;
  for (int r = top; r <= bottom; ++r) {
    bytes += 3 + std::to_string(r + 1).size();  // ESC [ row H
    for (int c = 0; c < m.columns;) {
      const auto cell = m.vram[size_t(r) * m.columns + c];
      const uint8_t b = uint8_t(cell), a = uint8_t(cell >> 8);
      const platform::Glyph* pair =
          c + 1 < m.columns
              ? platform::cp932PairGlyph(b, uint8_t(m.vram[size_t(r) * m.columns + c + 1]))
              : nullptr;
      const int f = a & 15, g = a >> 4;
      // ESC [ params m: 3x/9x for the foreground, 4x/10x for the background, ';' between.
      if (f != fg || g != bg)
        bytes += 3 + (f != fg ? 2 : 0) + (g != bg ? (g >= 8 ? 3 : 2) : 0) + (f != fg && g != bg);
      fg = f;
      bg = g;
      bytes += pair ? pair->length : platform::singleByteGlyph(b).length;
      c += pair ? 2 : 1;
    }
  }
  return bytes;
}

void report(benchmark::State& state, const Rig& rig, size_t least) {
  const double perCall = double(rig.sink.bytes) / double(state.iterations());
  state.counters["bytes"] = perCall;
  state.counters["least"] = double(least);
  state.counters["ratio"] = perCall / double(least);
  state.counters["writes"] = double(rig.sink.writes) / double(state.iterations());
}

void BM_PagingRedraw(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) vramRefreshRows(1, 23);
  report(state, rig, leastBytes(rig.m, 1, 23));
}

void BM_BiosScrollStep(benchmark::State& state) {
  Rig rig;
  int n = 24;
  size_t least = 0;
  for (auto _ : state) {
    biosScrollUp(1, 0, 23, 80, 0x10);
    rig.putLine(23, n++);
    vramRefreshRow(23);
  }
  // The scroll itself (SU), the opened row blanked in its colour, then the new row.
  least = 3 + 4 + 80 + leastBytes(rig.m, 23, 23);
  report(state, rig, least);
}

void BM_DirectScrollStep(benchmark::State& state) {
  Rig rig;
  int n = 24;
  for (auto _ : state) {
    vramScrollUp(1, 0, 23, 80, 0x10);
    rig.putLine(23, n++);
    vramRefreshRows(1, 23);
  }
  report(state, rig, leastBytes(rig.m, 1, 23));
}

BENCHMARK(BM_PagingRedraw);
BENCHMARK(BM_BiosScrollStep);
BENCHMARK(BM_DirectScrollStep);

}  // namespace
