// The Direct method's measured operations on the memory backend: what the library itself costs,
// before any terminal is involved.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/memory_display.h"
#include "screen/screen_context.h"
#include "screen/vram_ops.h"

namespace {

using namespace kombalt;

struct Bench {
  platform::Machine m;
  std::unique_ptr<platform::MemoryDisplay> display;
  explicit Bench(int size) {
    platform::MachineConfig c;
    c.rows = size == 80 ? 25 : 255;
    c.columns = size == 80 ? 80 : 255;
    platform::powerOn(m, c);
    display = std::make_unique<platform::MemoryDisplay>(m);
    m.displays.push_back(display.get());
    platform::setCurrentMachine(&m);
    screenInit();
  }
};

// "1234567890" repeated: a line of the width a test line has after its label.
std::string textFor(int columns) {
  return std::string(size_t(columns - 7), 'x');
}

void BM_PutNumberedLine(benchmark::State& state) {
  Bench b(int(state.range(0)));
  const std::string text = textFor(screenContext.columns);
  char label[6];
  formatLineNumber(label, 1234);
  for (auto _ : state) {
    vramPutNumberedLine(int16_t(screenContext.rows - 2), 0, label, text.c_str(), 0x1A, 0x1F, 0x1E);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * screenContext.columns);
}

void BM_ScrollUp(benchmark::State& state) {
  Bench b(int(state.range(0)));
  for (auto _ : state) {
    vramScrollUp(1, 0, int16_t(screenContext.rows - 2), screenContext.columns, 0x10);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (screenContext.rows - 2) * screenContext.columns);
}

void BM_RefreshAll(benchmark::State& state) {
  Bench b(int(state.range(0)));
  for (auto _ : state) {
    vramRefreshAll();
    b.display->log.clear();
  }
  state.SetItemsProcessed(state.iterations() * screenContext.rows * screenContext.columns);
}

// range(0): 80 for an 80 x 25 screen, 255 for 255 x 255.
BENCHMARK(BM_PutNumberedLine)->Arg(80)->Arg(255);
BENCHMARK(BM_ScrollUp)->Arg(80)->Arg(255);
BENCHMARK(BM_RefreshAll)->Arg(80)->Arg(255);

}  // namespace
