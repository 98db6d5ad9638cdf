// One complete benchmark run: the palette darkened, the opening box and its prompt, the test
// screen, the test text, the timed parts in the order of the part table (each announced by the
// menu animation), the result box and the report; the palette put back.
#pragma once

#include <cstdint>
#include <string>

#include "bench/bench_run.h"
#include "bench/results.h"
#include "screen/terminal_query.h"

namespace kombalt {

constexpr int16_t kRunFinished = 0, kRunDeclined = 1, kRunOutOfMemory = -1;
constexpr int16_t kRunNoTestText = 2;  // the test text could not be read
constexpr int16_t kRunTrialsCut = 3;   // a survey's channel ended before its trials did

// What a finished run measured and scored, for whoever reports it beyond the screen.
struct RunFigures {
  Layout layout;
  BenchRun run;
  BenchResult result;
  TerminalFacts terminal;
  uint8_t videoMode = 0;
  MethodSelection methods = MethodSelection::Both;
};

// What happened in one run.
struct RunOutcome {
  int16_t status = kRunFinished;
  std::string failure;      // kRunNoTestText: the file and why
  std::string reportError;  // a report that could not be written: "KOMBALT.RES: reason"
  bool finished = false;    // the figures below are a finished run's
  RunFigures figures;
};

// columns and the index of the bottom row. kRunFinished after a finished run (resultSnapshot
// filled, the palette restored), kRunDeclined when the opening prompt was not answered YES.
// With settings.trials, a survey's interleaved trials instead of the parts, the prompt and the
// result box: finished once the survey ends them, kRunTrialsCut where its channel broke.
RunOutcome runBenchmark(int16_t columns, int16_t lastRow, const RunSettings& settings);

}  // namespace kombalt
