// The stacked two-pane scroll test: an upper and a lower window, each with its own title bar,
// scrolled alone up through the text and back, then both at once in opposite directions. Its
// lines and time are added to the scroll totals.
#pragma once

#include "bench/bench_run.h"
#include "bench/corpus.h"

namespace kombalt {

void runStackedScrollTest(BenchRun& run, const TestCorpus& corpus, const Layout& layout);

}  // namespace kombalt
