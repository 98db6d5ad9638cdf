#include "half_scroll_part.h"

#include "bench/part_screen.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/vram_ops.h"

namespace kombalt::testing {
namespace {

void drawStartScreen(const Layout& l) {
  forgetShownScreen();
  vramFillRows(1, l.textBottom, attr::kTextFill);
  vramRefreshAll();
}

void halfScrollSteps(BenchRun& run, const TestCorpus& corpus, const Layout& l, Method m,
                     PartCounts& counts) {
  const int16_t bottom = int16_t(l.textBottom / 2);
  for (int i = 0; i < kHalfScrollSteps; ++i) {
    scrollWindow(m, Direction::Up, 1, 0, bottom, l.columns, int16_t(l.columns - 1));
    putNumberedTestLine(run, bottom, i + 1, corpus.fullLine[i]);
    if (m == Direct)
      vramRefreshRows(1, bottom);
    else
      vramRefreshRow(bottom);
    endStep();
    ++counts.lines;
  }
}

}  // namespace

void runHalfScrollPart(PartRun& r) {
  const Layout& l = r.layout;
  announcePart(r.part, 0);
  biosPutString(0, 2, "Half", attr::kTitleBar);
  forEachMethod(r, [&](Method m, PartFigures& figures) {
    announceMethod(m, 0, 9, attr::kMethodName);
    drawStartScreen(l);
    figures = timePart(
        timingOf(r.settings, r.part, m), [&] { drawStartScreen(l); },
        [&](PartCounts& counts) { halfScrollSteps(r.run, r.corpus, l, m, counts); });
  });
}

PartInfo halfScrollRow() {
  return {Part(kPartCount),
          "half-screen scroll, a part of the tests' own",
          "half_scroll",
          {MenuScroll},
          1,
          false,
          false,
          runHalfScrollPart};
}

}  // namespace kombalt::testing
