// One complete benchmark run: the palette darkened, the opening box and its prompt, the test
// screen, the test text, the measurement phases in their order (each announced by the menu
// animation), the result box; the palette put back.
#pragma once

#include <cstdint>
#include <string>

#include "bench/bench_run.h"
#include "bench/results.h"
#include "screen/terminal_query.h"

namespace kombalt {

constexpr int16_t kRunFinished = 0, kRunDeclined = 1, kRunOutOfMemory = -1;
// The test text could not be read; runFailure says why, naming the file.
constexpr int16_t kRunNoTestText = 2;
extern std::string runFailure;

// What the last finished run measured and scored, for whoever reports it beyond the screen.
struct RunFigures {
  bool finished = false;
  Layout layout;
  BenchRun run;
  BenchResult result;
  TerminalReport terminal;
  uint8_t videoMode = 0;
  MethodSelection methods = MethodSelection::Both;
};
extern RunFigures runFigures;

// columns and the index of the bottom row. 0 after a finished run (resultSnapshot filled, the
// palette restored), kRunDeclined when the opening prompt was not answered YES.
int16_t runBenchmark(int16_t columns, int16_t lastRow);

}  // namespace kombalt
