// The first "Scroll" phase: the whole text area scrolled line by line up through the corpus and
// back down. Direct scrolls the VRAM and redraws the text area; Bios lets the BIOS scroll and
// redraws the new row. Its lines and time open the scroll totals.
#pragma once

#include "bench/bench_run.h"
#include "bench/corpus.h"

namespace kombalt {

void runFullScrollTest(BenchRun& run, const TestCorpus& corpus, const Layout& layout);

}  // namespace kombalt
