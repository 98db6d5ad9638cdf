// The terminal renderer into a null sink: bytes, writes and time per step for the three steps the
// benchmark repeats most, each iteration a new screen as in a run, beside the least stream of the
// same screens by the same row rule (tests/support/least_stream).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/memory_display.h"
#include "screen/bios_text.h"
#include "screen/screen_context.h"
#include "screen/vram_ops.h"
#include "support/least_stream.h"
#include "terminal/terminal_display.h"

namespace {

using namespace kombalt;

class CountingSink final : public terminal::OutputSink {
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
    "static const char* kName = \"KOMBALT\";",
};

// A machine with the renderer into a counting sink; `withLeast` adds the least stream beside it
// (with the memory display it reads), which costs more than the renderer and is not timed.
struct Rig {
  platform::Machine m;
  std::unique_ptr<platform::MemoryDisplay> memory;
  CountingSink sink;
  std::unique_ptr<terminal::TerminalDisplay> display;
  std::unique_ptr<testing::LeastStream> least;
  explicit Rig(bool withLeast) {
    platform::powerOn(m, platform::MachineConfig{});
    display = std::make_unique<terminal::TerminalDisplay>(m, sink, terminal::TerminalCaps{});
    m.displays = {display.get()};
    if (withLeast) {
      memory = std::make_unique<platform::MemoryDisplay>(m);
      least = std::make_unique<testing::LeastStream>(m, memory->shown, false);
      m.displays = {memory.get(), display.get(), least.get()};
    }
    platform::setCurrentMachine(&m);
    screenInit();
    display->begin(m);
    setCursorShape(0);
    clearScreen();
    for (int16_t r = 1; r <= 23; ++r) paintAttrRow(r, 0, 80, 0x10);
    paintAttrRow(0, 0, 80, 0x70);
    for (int r = 1; r <= 23; ++r) putLine(int16_t(r), r);
    vramRefreshAll();
    display->flush(terminal::FlushReason::Stamp);
    if (least) least->stamp();
    sink.bytes = sink.writes = 0;
  }
  ~Rig() { platform::setCurrentMachine(nullptr); }
  void putLine(int16_t row, int n) {
    char label[6];
    formatLineNumber(label, n);
    vramPutNumberedLine(row, 0, label, kLines[n % 5], 0x1A, 0x1F, 0x1E);
  }
};

// Times `step` (given the rig and the step's number), then counts 200 steps of it beside the
// least stream: bytes and writes a step, and their ratio to the least.
template <class Step>
void measure(benchmark::State& state, Step step) {
  {
    Rig rig(false);
    int n = 0;
    for (auto _ : state) step(rig, n++);
  }
  Rig rig(true);
  constexpr int kCounted = 200;
  for (int n = 0; n < kCounted; ++n) step(rig, n);
  size_t least = 0;
  for (const std::string& s : rig.least->steps) least += s.size();
  state.counters["bytes"] = double(rig.sink.bytes) / kCounted;
  state.counters["least"] = double(least) / kCounted;
  state.counters["ratio"] = double(rig.sink.bytes) / double(least);
  state.counters["writes"] = double(rig.sink.writes) / kCounted;
}

// A new Paging screen redrawn whole: 23 lines, each on the row before the one it stood on.
void BM_PagingRedraw(benchmark::State& state) {
  measure(state, [](Rig& rig, int n) {
    for (int16_t r = 1; r <= 23; ++r) rig.putLine(r, 24 + n + r);
    vramRefreshRows(1, 23);
    endStep();
  });
}

void BM_BiosScrollStep(benchmark::State& state) {
  measure(state, [](Rig& rig, int n) {
    biosScrollUp(1, 0, 23, 80, 0x1F);
    rig.putLine(23, 24 + n);
    vramRefreshRow(23);
    endStep();
  });
}

void BM_DirectScrollStep(benchmark::State& state) {
  measure(state, [](Rig& rig, int n) {
    vramScrollUp(1, 0, 23, 80, 0x1F);
    rig.putLine(23, 24 + n);
    vramRefreshRows(1, 23);
    endStep();
  });
}

BENCHMARK(BM_PagingRedraw);
BENCHMARK(BM_BiosScrollStep);
BENCHMARK(BM_DirectScrollStep);

}  // namespace
