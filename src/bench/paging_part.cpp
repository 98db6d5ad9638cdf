#include "bench/paging_part.h"

#include <cstring>

#include "bench/part_screen.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/vram_ops.h"

namespace kombalt {
namespace {

constexpr int kPasses = 60;

// The preparatory screen: label r beside entry r - 1.
void drawStartScreen(BenchRun& run, const TestCorpus& corpus, const Layout& l) {
  forgetShownScreen();  // a start screen is drawn whole
  for (int16_t r = 1; r < l.lastRow; ++r) putNumberedTestLine(run, r, r, corpus.fullLine[r - 1]);
  vramRefreshAll();
}

// Screen after screen, the label running on through all of them. A step is a Direct screen or a
// Bios row.
void pagingScreens(BenchRun& run, const TestCorpus& corpus, const Layout& l, Method m,
                   PartCounts& counts) {
  const int16_t screens = screensPerPass(l.lastRow);
  int label = 1;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int16_t k = 0; k < screens; ++k) {
      vramFillRows(1, l.textBottom, attr::kTextFill);
      int index = k * l.lastRow;
      for (int16_t r = 1; r < l.lastRow; ++r) {
        const char* text = corpus.fullLine[index++];
        counts.chars += uint32_t(strlen(text));
        ++counts.lines;
        putNumberedTestLine(run, r, label++, text);
        if (m == Bios) {
          vramRefreshRow(r);
          endStep();
        }
      }
      if (m == Direct) {
        vramRefreshAll();
        endStep();
      }
    }
  }
}

}  // namespace

void runPagingPart(PartRun& r) {
  const Layout& l = r.layout;
  drawStartScreen(r.run, r.corpus, l);
  announcePart(r.part, 0);
  biosPutString(0, 2, "Paging", attr::kTitleBar);
  forEachMethod(r, [&](Method m, PartFigures& figures) {
    announceMethod(m, 0, 9, attr::kMethodName);
    figures = timePart(
        timingOf(r.settings, r.part, m), [&] { drawStartScreen(r.run, r.corpus, l); },
        [&](PartCounts& counts) { pagingScreens(r.run, r.corpus, l, m, counts); });
  });
}

}  // namespace kombalt
