// The side-by-side two-pane scroll test: a left and a right window split by a divider, one title
// row for both, each pane scrolled alone and then both at once in opposite directions, with the
// half-width copies of the text. Its lines and time are added to the scroll totals.
#pragma once

#include "bench/bench_run.h"
#include "bench/corpus.h"

namespace kombalt {

void runSideBySideTest(BenchRun& run, const TestCorpus& corpus, const Layout& layout);

}  // namespace kombalt
