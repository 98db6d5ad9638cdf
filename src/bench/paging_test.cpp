#include "bench/paging_test.h"

#include <cstring>

#include "bench/test_screen.h"
#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "screen/vram_ops.h"
#include "ui/menu.h"

namespace kombalt {
namespace {

constexpr int kPasses = 60;

// One method's timed part: screen after screen, the label running on through all of them.
void pagingRun(BenchRun& run, const TestCorpus& corpus, const Layout& l, Method m) {
  announceMethod(m, 0, 9, attr::kMethodName);
  const int16_t screens = screensPerPass(l.lastRow);
  int label = 1;
  run.pageStartMicros = stampMicros();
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
  run.pageEndMicros = stampMicros();
  run.charMicros[m] = run.pageEndMicros - run.pageStartMicros;
}

}  // namespace

void runPagingTest(BenchRun& run, const TestCorpus& corpus, const Layout& l) {
  // The preparatory screen; the text rows are still blank from the test screen's set-up.
  for (int16_t r = 1; r < l.lastRow; ++r) putNumberedTestLine(run, r, r, corpus.fullLine[r - 1]);
  vramRefreshAll();
  animateMenu(2, 2, MenuPaging);
  biosPutString(0, 2, "Paging", attr::kTitleBar);
  if (methodSelection != MethodSelection::BiosOnly) pagingRun(run, corpus, l, Direct);
  if (methodSelection != MethodSelection::VramOnly) pagingRun(run, corpus, l, Bios);
}

}  // namespace kombalt
