#include "bench/full_scroll_part.h"

#include "bench/part_screen.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/vram_ops.h"

namespace kombalt {
namespace {

void drawStartScreen(BenchRun& run, const TestCorpus& corpus, const Layout& l) {
  forgetShownScreen();  // a start screen is drawn whole
  vramFillRows(1, l.textBottom, attr::kTextFill);
  for (int16_t r = 1; r < l.lastRow; ++r) putNumberedTestLine(run, r, r, corpus.fullLine[r - 1]);
  vramRefreshAll();
}

// One step: the text area one line on (or back), the new line at its row, the redraw.
void scrollStep(BenchRun& run, const Layout& l, Method m, Direction d, const char* text) {
  const int16_t row = d == Direction::Up ? l.textBottom : int16_t(1);
  scrollWindow(m, d, 1, 0, l.textBottom, l.columns, l.columns);
  putTestLine(row, run.labelBuffer, text);
  if (m == Direct)
    vramRefreshRows(1, l.textBottom);
  else
    vramRefreshRow(row);
  endStep();
}

// Label n always stands beside entry n - 1.
void scrollSteps(BenchRun& run, const TestCorpus& corpus, const Layout& l, Method m,
                 PartCounts& counts) {
  for (int i = l.lastRow; i <= 256; ++i) {
    formatLineNumber(run.labelBuffer, i);
    ++counts.lines;
    scrollStep(run, l, m, Direction::Up, corpus.fullLine[i - 1]);
  }
  for (int i = 256; i >= l.lastRow + 1; --i) {
    formatLineNumber(run.labelBuffer, i - l.lastRow);
    ++counts.lines;
    scrollStep(run, l, m, Direction::Down, corpus.fullLine[i - l.lastRow - 1]);
  }
}

}  // namespace

void runFullScrollPart(PartRun& r) {
  const Layout& l = r.layout;
  announcePart(r.part, 0);
  biosPutString(0, 2, "Scroll", attr::kTitleBar);
  // The preparatory screen shows label r beside entry r, unlike every later screen.
  vramFillRows(1, l.textBottom, attr::kTextFill);
  for (int16_t row = 1; row < l.lastRow; ++row)
    putNumberedTestLine(r.run, row, row, r.corpus.fullLine[row]);
  vramRefreshAll();
  forEachMethod(r, [&](Method m, PartFigures& figures) {
    announceMethod(m, 0, 9, attr::kMethodName);
    drawStartScreen(r.run, r.corpus, l);
    figures = timePart(
        timingOf(r.settings, r.part, m), [&] { drawStartScreen(r.run, r.corpus, l); },
        [&](PartCounts& counts) { scrollSteps(r.run, r.corpus, l, m, counts); });
  });
}

}  // namespace kombalt
