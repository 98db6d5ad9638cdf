#include "bench/paging_test.h"

#include <cstring>

#include "bench/test_screen.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "screen/vram_ops.h"
#include "ui/menu.h"

namespace kombalt {
namespace {

constexpr int kPasses = 60;

// The preparatory screen: label r beside entry r - 1.
void drawStartScreen(BenchRun& run, const TestCorpus& corpus, const Layout& l) {
  for (int16_t r = 1; r < l.lastRow; ++r) putNumberedTestLine(run, r, r, corpus.fullLine[r - 1]);
  vramRefreshAll();
}

// Screen after screen, the label running on through all of them.
void pagingScreens(BenchRun& run, const TestCorpus& corpus, const Layout& l, Method m) {
  const int16_t screens = screensPerPass(l.lastRow);
  int label = 1;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (int16_t k = 0; k < screens; ++k) {
      vramFillRows(1, l.textBottom, attr::kTextFill);
      int index = k * l.lastRow;
      for (int16_t r = 1; r < l.lastRow; ++r) {
        const char* text = corpus.fullLine[index++];
        run.charCount[m] += uint32_t(strlen(text));
        putNumberedTestLine(run, r, label++, text);
        if (m == Bios) vramRefreshRow(r);
      }
      if (m == Direct) vramRefreshAll();
    }
  }
}

void pagingRun(BenchRun& run, const TestCorpus& corpus, const Layout& l, Method m) {
  announceMethod(m, 0, 9, attr::kMethodName);
  timePart(
      run, PagingPart, m, run.pageStartMicros, run.pageEndMicros,
      [&] { drawStartScreen(run, corpus, l); }, [&] { pagingScreens(run, corpus, l, m); });
  run.charMicros[m] = partMedian(run, PagingPart, m);
  run.parts[PagingPart][m].lines = uint32_t(kPasses * screensPerPass(l.lastRow) * (l.lastRow - 1));
}

}  // namespace

void runPagingTest(BenchRun& run, const TestCorpus& corpus, const Layout& l) {
  // The text rows are still blank from the test screen's set-up; they are not filled first.
  drawStartScreen(run, corpus, l);
  animateMenu(2, 2, MenuPaging);
  biosPutString(0, 2, "Paging", attr::kTitleBar);
  if (methodSelection != MethodSelection::BiosOnly) pagingRun(run, corpus, l, Direct);
  if (methodSelection != MethodSelection::VramOnly) pagingRun(run, corpus, l, Bios);
}

}  // namespace kombalt
