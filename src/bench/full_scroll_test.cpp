#include "bench/full_scroll_test.h"

#include "bench/test_screen.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "screen/vram_ops.h"
#include "ui/menu.h"

namespace kombalt {
namespace {

void scrollUp(Method m, const Layout& l) {
  if (m == Direct)
    vramScrollUp(1, 0, l.textBottom, l.columns, attr::kOpenedRow);
  else
    biosScrollUp(1, 0, l.textBottom, l.columns, attr::kOpenedRow);
}

void scrollDown(Method m, const Layout& l) {
  if (m == Direct)
    vramScrollDown(1, 0, l.textBottom, l.columns, attr::kOpenedRow);
  else
    biosScrollDown(1, 0, l.textBottom, l.columns, attr::kOpenedRow);
}

void redraw(Method m, const Layout& l, int16_t newRow) {
  if (m == Direct)
    vramRefreshRows(1, l.textBottom);
  else
    vramRefreshRow(newRow);
}

void drawStartScreen(BenchRun& run, const TestCorpus& corpus, const Layout& l) {
  vramFillRows(1, l.textBottom, attr::kTextFill);
  for (int16_t r = 1; r < l.lastRow; ++r) putNumberedTestLine(run, r, r, corpus.fullLine[r - 1]);
  vramRefreshAll();
}

// Label n always stands beside entry n - 1.
void scrollSteps(BenchRun& run, const TestCorpus& corpus, const Layout& l, Method m) {
  for (int i = l.lastRow; i <= 256; ++i) {
    formatLineNumber(run.labelBuffer, i);
    ++run.lineCount[m];
    scrollUp(m, l);
    putTestLine(l.textBottom, run.labelBuffer, corpus.fullLine[i - 1]);
    redraw(m, l, l.textBottom);
  }
  for (int i = 256; i >= l.lastRow + 1; --i) {
    formatLineNumber(run.labelBuffer, i - l.lastRow);
    ++run.lineCount[m];
    scrollDown(m, l);
    putTestLine(1, run.labelBuffer, corpus.fullLine[i - l.lastRow - 1]);
    redraw(m, l, 1);
  }
}

void scrollPass(BenchRun& run, const TestCorpus& corpus, const Layout& l, Method m) {
  announceMethod(m, 0, 9, attr::kMethodName);
  drawStartScreen(run, corpus, l);
  timePart(
      run, FullScrollPart, m, run.scrollStartMicros[m], run.scrollEndMicros[m],
      [&] { drawStartScreen(run, corpus, l); }, [&] { scrollSteps(run, corpus, l, m); });
}

}  // namespace

void runFullScrollTest(BenchRun& run, const TestCorpus& corpus, const Layout& l) {
  animateMenu(2, 2, MenuScroll);
  biosPutString(0, 2, "Scroll", attr::kTitleBar);
  // The preparatory screen shows label r beside entry r, unlike every later screen.
  vramFillRows(1, l.textBottom, attr::kTextFill);
  for (int16_t r = 1; r < l.lastRow; ++r) putNumberedTestLine(run, r, r, corpus.fullLine[r]);
  vramRefreshAll();
  const MethodList methods = methodsToRun(methodSelection);
  for (int k = 0; k < methods.count; ++k) scrollPass(run, corpus, l, methods.methods[k]);
  for (Method m : {Direct, Bios}) run.scrollMicros[m] = partMedian(run, FullScrollPart, m);
}

}  // namespace kombalt
