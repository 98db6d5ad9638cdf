// The "Paging" phase: whole screens of numbered lines rewritten sixty times over, redrawn once a
// screen (Direct) or once a row (Bios); it counts the text bytes written and the time taken.
#pragma once

#include "bench/bench_run.h"
#include "bench/corpus.h"

namespace kombalt {

// 255 / lastRow screens a pass: 10 for 25 rows, 5 for 50, 1 from lastRow 128 on.
inline int16_t screensPerPass(int16_t lastRow) {
  return int16_t(255 / lastRow);
}

void runPagingTest(BenchRun& run, const TestCorpus& corpus, const Layout& layout);

}  // namespace kombalt
