#include "bench/stacked_scroll_part.h"

#include "bench/part_screen.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/vram_ops.h"
#include "ui/frames.h"
#include "ui/menu.h"

namespace kombalt {
namespace {

constexpr TextAttr kLowerTitle = 0x30, kLowerMethod = 0x34;

// One pane of the stacked screen: its title row and its window rows.
struct Pane {
  int16_t title, top, bottom;
  int16_t newRow(Direction d) const { return d == Direction::Up ? bottom : top; }
};

Direction opposite(Direction d) {
  return d == Direction::Up ? Direction::Down : Direction::Up;
}

// One method's timed part. Every pane stays a continuous view of the text; line i has label
// i + 1.
struct StackedPass {
  BenchRun& run;
  const TestCorpus& corpus;
  const Layout& l;
  Method m;
  Pane upper, lower;
  PartCounts& counts;

  int upperRows() const { return upper.bottom - upper.top + 1; }
  int lowerRows() const { return lower.bottom - lower.top + 1; }

  // The pane one line on or back, line `index` written into the row that opened.
  void movePane(const Pane& p, Direction d, int index) {
    formatLineNumber(run.labelBuffer, index + 1);
    scrollWindow(m, d, p.top, 0, p.bottom, l.columns, l.columns);
    putTestLine(p.newRow(d), run.labelBuffer, corpus.fullLine[index]);
  }
  // One pane alone; Direct redraws the pane with its title row, Bios the new row.
  void stepPane(const Pane& p, Direction d, int index) {
    ++counts.lines;
    movePane(p, d, index);
    if (m == Direct)
      vramRefreshRows(p.title, p.bottom);
    else
      vramRefreshRow(p.newRow(d));
    endStep();
  }
  // Both panes, in opposite directions: Direct redraws the whole screen after both, Bios each
  // new row.
  void stepBoth(Direction upperWay, int upperIndex, int lowerIndex) {
    counts.lines += 2;
    movePane(upper, upperWay, upperIndex);
    if (m == Bios) vramRefreshRow(upper.newRow(upperWay));
    movePane(lower, opposite(upperWay), lowerIndex);
    if (m == Bios) vramRefreshRow(lower.newRow(opposite(upperWay)));
    if (m == Direct) vramRefreshAll();
    endStep();
  }

  void upperToEnd() {
    for (int k = 0; k < 256 - upperRows(); ++k) stepPane(upper, Direction::Up, upperRows() + k);
  }
  void upperToTop() {
    for (int k = 0; k < 256 - upperRows(); ++k)
      stepPane(upper, Direction::Down, 255 - upperRows() - k);
  }
  void lowerToEnd() {
    for (int k = 0; k < 256 - lowerRows(); ++k) stepPane(lower, Direction::Up, lowerRows() + k);
  }
  void lowerToTop() {
    for (int k = 0; k < 256 - lowerRows(); ++k)
      stepPane(lower, Direction::Down, 255 - lowerRows() - k);
  }
  // The upper pane written at the end of the text at once, as it stood after upperToEnd.
  void upperRewrittenAtEnd() {
    const int U = upperRows();
    for (int16_t r = 1; r <= U; ++r)
      putNumberedTestLine(run, r, 256 - U + r, corpus.fullLine[255 - U + r]);
    vramRefreshRows(0, upper.bottom);
    endStep();
  }
  void upperToTopLowerOn() {
    const int U = upperRows(), L = lowerRows();
    for (int k = 0; k < 256 - U; ++k) stepBoth(Direction::Down, 255 - U - k, L + k);
  }
  void upperToEndLowerBack() {
    const int U = upperRows();
    for (int k = 0; k < 256 - U; ++k) stepBoth(Direction::Up, U + k, 255 - U - k);
  }
  void timedPart() {
    upperToEnd();
    upperToTop();
    lowerToEnd();
    lowerToTop();
    upperRewrittenAtEnd();
    upperToTopLowerOn();
    upperToEndLowerBack();
  }
};

void fillPanes(BenchRun& run, const TestCorpus& c, const Pane& upper, const Pane& lower) {
  forgetShownScreen();  // a start screen is drawn whole
  for (int16_t r = upper.top; r <= upper.bottom; ++r)
    putNumberedTestLine(run, r, r, c.fullLine[r - 1]);
  for (int16_t r = lower.top; r <= lower.bottom; ++r)
    putNumberedTestLine(run, r, r - lower.title, c.fullLine[r - lower.title - 1]);
  vramRefreshAll();  // the key bar too, or the first redraw of the timed part would send it
}

void drawScreen(const Layout& l, const Pane& lower) {
  clearScreen();
  paintRows(1, 0, l.textBottom, l.columns, attr::kTextFill);
  paintRows(0, 0, 0, l.columns, attr::kTitleBar);
  paintRows(lower.title, 0, lower.title, l.columns, kLowerTitle);
  drawKeyBar(l.lastRow, l.columns, attr::kTitleBar);
  biosPutString(0, l.titleColumn, titleText, attr::kTitleBar);
  biosPutString(lower.title, l.titleColumn, titleText, kLowerTitle);
  vramRefreshAll();
}

}  // namespace

void runStackedScrollPart(PartRun& r) {
  const Layout& l = r.layout;
  const Pane upper{0, 1, l.upperPaneBottom},
      lower{l.lowerPaneTitle, int16_t(l.lowerPaneTitle + 1), l.textBottom};
  announcePart(r.part, 0);
  drawScreen(l, lower);
  fillPanes(r.run, r.corpus, upper, lower);
  announcePart(r.part, 1);
  biosPutString(0, 2, "Scroll", attr::kTitleBar);
  biosPutString(lower.title, 2, "Scroll", kLowerTitle);
  forEachMethod(r, [&](Method m, PartFigures& figures) {
    announceMethod(m, 0, 9, attr::kMethodName);
    biosPutString(lower.title, 9, methodName(m), kLowerMethod);
    fillPanes(r.run, r.corpus, upper, lower);
    figures = timePart(
        timingOf(r.settings, r.part, m), [&] { fillPanes(r.run, r.corpus, upper, lower); },
        [&](PartCounts& counts) {
          StackedPass{r.run, r.corpus, l, m, upper, lower, counts}.timedPart();
        });
  });
}

}  // namespace kombalt
