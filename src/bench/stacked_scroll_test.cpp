#include "bench/stacked_scroll_test.h"

#include "bench/test_screen.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "screen/vram_ops.h"
#include "ui/frames.h"
#include "ui/menu.h"

namespace kombalt {
namespace {

constexpr TextAttr kLowerTitle = 0x30, kLowerMethod = 0x34;

// One pane of the stacked screen: its window rows and its title row.
struct Pane {
  int16_t title, top, bottom;
};

struct Stacked {
  BenchRun& run;
  const TestCorpus& corpus;
  const Layout& l;
  Method m;
  Pane upper, lower;

  // Scrolls the pane one line and writes line `index` at `row`; the line count goes first.
  void move(const Pane& p, bool up, int16_t row, int index, int lines) {
    run.lineCount[m] += uint32_t(lines);
    formatLineNumber(run.labelBuffer, index + 1);
    if (m == Direct)
      (up ? vramScrollUp : vramScrollDown)(p.top, 0, p.bottom, l.columns, attr::kOpenedRow);
    else
      (up ? biosScrollUp : biosScrollDown)(p.top, 0, p.bottom, l.columns, attr::kOpenedRow);
    putTestLine(row, run.labelBuffer, corpus.fullLine[index]);
  }
  void redrawPane(const Pane& p, int16_t row) {
    if (m == Direct)
      vramRefreshRows(p.title, p.bottom);
    else
      vramRefreshRow(row);
  }
  // One pane's step: move, then its redraw.
  void step(const Pane& p, bool up, int16_t row, int index) {
    move(p, up, row, index, 1);
    redrawPane(p, row);
  }
  // Both panes at once: Direct redraws the whole screen after both, Bios each new row.
  void pair(bool upperUp, int16_t upperRow, int upperIndex, int16_t lowerRow, int lowerIndex) {
    move(upper, upperUp, upperRow, upperIndex, 2);
    if (m == Bios) vramRefreshRow(upperRow);
    move(lower, !upperUp, lowerRow, lowerIndex, 0);
    if (m == Bios) vramRefreshRow(lowerRow);
    if (m == Direct) vramRefreshAll();
  }
  void timedPart();
};

void fillPanes(BenchRun& run, const TestCorpus& c, const Pane& upper, const Pane& lower) {
  for (int16_t r = upper.top; r <= upper.bottom; ++r)
    putNumberedTestLine(run, r, r, c.fullLine[r - 1]);
  vramRefreshRows(upper.title, upper.bottom);
  for (int16_t r = lower.top; r <= lower.bottom; ++r)
    putNumberedTestLine(run, r, r - lower.title, c.fullLine[r - lower.title - 1]);
  vramRefreshRows(lower.title, lower.bottom);
}

// Steps A to F with the refill R between D and E; every pane stays a continuous view.
void Stacked::timedPart() {
  const int U = upper.bottom, L = lower.bottom - lower.title, B = lower.bottom, T = lower.title;
  for (int k = 0; k < 256 - U; ++k) step(upper, true, int16_t(U), U + k);             // A
  for (int k = 0; k < 256 - U; ++k) step(upper, false, 1, 255 - U - k);               // B
  for (int k = 0; k < 256 - L; ++k) step(lower, true, int16_t(B), L + k);             // C
  for (int k = 0; k < 256 - L; ++k) step(lower, false, int16_t(T + 1), 255 - L - k);  // D
  for (int16_t r = 1; r <= U; ++r)
    putNumberedTestLine(run, r, 256 - U + r, corpus.fullLine[255 - U + r]);
  vramRefreshRows(0, int16_t(U));                                                    // R
  for (int k = 0; k < 256 - U; ++k) pair(false, 1, 255 - U - k, int16_t(B), L + k);  // E
  for (int k = 0; k < 256 - U; ++k)
    pair(true, int16_t(U), U + k, int16_t(T + 1), 255 - U - k);  // F
}

}  // namespace

void runStackedScrollTest(BenchRun& run, const TestCorpus& corpus, const Layout& l) {
  const Pane upper{0, 1, l.upperPaneBottom},
      lower{l.lowerPaneTitle, int16_t(l.lowerPaneTitle + 1), l.textBottom};
  animateMenu(2, 2, MenuStacked);
  clearScreen();
  paintRows(1, 0, l.textBottom, l.columns, attr::kTextFill);
  paintRows(0, 0, 0, l.columns, attr::kTitleBar);
  paintRows(lower.title, 0, lower.title, l.columns, kLowerTitle);
  drawKeyBar(l.lastRow, l.columns, attr::kTitleBar);
  biosPutString(0, l.titleColumn, titleText, attr::kTitleBar);
  biosPutString(lower.title, l.titleColumn, titleText, kLowerTitle);
  vramRefreshAll();
  fillPanes(run, corpus, upper, lower);
  animateMenu(2, 2, MenuScroll);
  biosPutString(0, 2, "Scroll", attr::kTitleBar);
  biosPutString(lower.title, 2, "Scroll", kLowerTitle);
  const MethodList methods = methodsToRun(methodSelection);
  for (int i = 0; i < methods.count; ++i) {
    const Method m = methods.methods[i];
    announceMethod(m, 0, 9, attr::kMethodName);
    biosPutString(lower.title, 9, methodName(m), kLowerMethod);
    fillPanes(run, corpus, upper, lower);
    Stacked s{run, corpus, l, m, upper, lower};
    timePart(
        run, StackedPart, m, run.scrollStartMicros[m], run.scrollEndMicros[m],
        [&] { fillPanes(run, corpus, upper, lower); }, [&] { s.timedPart(); });
  }
  for (Method m : {Direct, Bios}) run.scrollMicros[m] += partMedian(run, StackedPart, m);
}

}  // namespace kombalt
