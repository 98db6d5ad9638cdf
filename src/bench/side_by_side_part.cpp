#include "bench/side_by_side_part.h"

#include <cstring>

#include "bench/part_screen.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/vram_ops.h"
#include "ui/frames.h"
#include "ui/menu.h"

namespace kombalt {
namespace {

constexpr TextAttr kRightTitle = 0x30, kRightMethod = 0x34, kDivider = 0x0F;
constexpr char kBar[] = "\x05";

enum class Side : uint8_t { Left, Right };

// The side-by-side screen of one method; line i has label i + 1.
struct SideBySide {
  BenchRun& run;
  const TestCorpus& corpus;
  const Layout& l;
  Method m;

  int16_t split() const { return l.splitColumn; }
  int16_t bottom() const { return l.textBottom; }
  int16_t newRow(Direction d) const { return d == Direction::Up ? bottom() : int16_t(1); }

  // The line with index i at row r of a pane: label and bar, the text, and the end mark only
  // where it fits the pane.
  void paneLine(int16_t r, Side side, int i) {
    const int16_t first = side == Side::Left ? 0 : int16_t(split() + 1);
    const int len = 6 + int(strlen(corpus.halfLine[i]));
    formatLineNumber(run.labelBuffer, i + 1);
    strcat(run.labelBuffer, kBar);
    vramPutString(r, first, run.labelBuffer, attr::kLabel);
    vramPutString(r, int16_t(first + 6), corpus.halfLine[i], attr::kText);
    const bool fits = side == Side::Left ? len < split() - 1 : split() + len < l.columns - 1;
    if (fits) vramPutString(r, int16_t(first + len), "\x1b", attr::kEndMark);
  }
  // The pane's window one line on or back by `method`: the left pane's BIOS window ends at the
  // column before the divider, the right pane's at one past the screen's last column.
  void scrollPane(Method method, Side side, Direction d) {
    if (side == Side::Left)
      scrollWindow(method, d, 1, 0, bottom(), split(), int16_t(split() - 1));
    else
      scrollWindow(method, d, 1, int16_t(split() + 1), bottom(), l.columns, l.columns);
  }
  // The Direct bands: the left pane, and the divider with the right pane to the last column.
  void redraw(Side side, int16_t row) {
    if (m == Bios)
      vramRefreshRow(row);
    else if (side == Side::Left)
      vramRefreshColumns(0, split());
    else
      vramRefreshColumns(split(), int16_t(l.columns - split()));
  }
  // One pane one line on or back: scrolled, the new line written, redrawn.
  void movePane(Side side, Direction d, int index) {
    scrollPane(m, side, d);
    paneLine(newRow(d), side, index);
    redraw(side, newRow(d));
  }
  // The right pane moved in the VRAM only, to be redrawn once at the end.
  void moveRightUnseen(Direction d, int index) {
    scrollPane(Direct, Side::Right, d);
    paneLine(newRow(d), Side::Right, index);
  }

  int steps() const { return 257 - l.lastRow; }
  int firstOn() const { return l.lastRow - 1; }  // the line a pane's first step on brings in
  int firstBack() const { return 256 - l.lastRow; }

  void stepPane(PartCounts& counts, Side side, Direction d, int index) {
    ++counts.lines;
    movePane(side, d, index);
    endStep();
  }
  void paneToEnd(PartCounts& counts, Side side) {
    for (int k = 0; k < steps(); ++k) stepPane(counts, side, Direction::Up, firstOn() + k);
  }
  void paneToTop(PartCounts& counts, Side side) {
    for (int k = 0; k < steps(); ++k) stepPane(counts, side, Direction::Down, firstBack() - k);
  }
  // The right pane to the end of the text unseen, then one redraw of the screen.
  void rightToEndUnseen() {
    for (int k = 0; k < steps(); ++k) moveRightUnseen(Direction::Up, firstOn() + k);
    vramRefreshAll();
    endStep();
  }
  // Both panes in opposite directions, the left one first.
  void bothPanes(PartCounts& counts, Direction leftWay) {
    const Direction rightWay = leftWay == Direction::Up ? Direction::Down : Direction::Up;
    for (int k = 0; k < steps(); ++k) {
      counts.lines += 2;
      movePane(Side::Left, leftWay, leftWay == Direction::Up ? firstOn() + k : firstBack() - k);
      movePane(Side::Right, rightWay, rightWay == Direction::Up ? firstOn() + k : firstBack() - k);
      endStep();
    }
  }
  void timedPart(PartCounts& counts) {
    paneToEnd(counts, Side::Left);
    paneToTop(counts, Side::Left);
    paneToEnd(counts, Side::Right);
    paneToTop(counts, Side::Right);
    rightToEndUnseen();
    bothPanes(counts, Direction::Up);
    bothPanes(counts, Direction::Down);
  }
  // After the measurement the right pane goes back to the top, unseen until one redraw.
  void rightToTopUnseen() {
    for (int k = 0; k < steps(); ++k) moveRightUnseen(Direction::Down, firstBack() - k);
    vramRefreshColumns(split(), int16_t(l.columns - split()));
    endStep();
  }
};

void fillPanes(BenchRun& run, const TestCorpus& c, const Layout& l) {
  forgetShownScreen();  // a start screen is drawn whole
  SideBySide s{run, c, l, Direct};
  for (Side side : {Side::Left, Side::Right})
    for (int16_t r = 1; r <= l.textBottom; ++r) s.paneLine(r, side, r - 1);
  vramRefreshAll();
}

void drawScreen(const Layout& l) {
  const int16_t s = l.splitColumn;
  clearScreen();
  paintRows(0, 0, l.textBottom, l.columns, attr::kTextFill);
  paintRows(0, 0, 0, s, attr::kTitleBar);
  paintRows(0, s, 0, l.columns, kRightTitle);
  biosPutString(0, s, kBar, kRightTitle);
  for (int16_t r = 1; r < l.lastRow; ++r) biosPutString(r, s, kBar, kDivider);
  drawKeyBar(l.lastRow, l.columns, attr::kTitleBar);
  vramRefreshAll();
}

}  // namespace

void runSideBySidePart(PartRun& r) {
  const Layout& l = r.layout;
  const int16_t s = l.splitColumn;
  announcePart(r.part, 0);
  drawScreen(l);
  fillPanes(r.run, r.corpus, l);
  announcePart(r.part, 1);
  biosPutString(0, 1, "Scroll", attr::kTitleBar);
  biosPutString(0, 15, "KOMBALT 1.2", attr::kTitleBar);
  biosPutString(0, int16_t(s + 2), "Scroll", kRightTitle);
  biosPutString(0, int16_t(s + 16), "M.Quellbar", kRightTitle);
  forEachMethod(r, [&](Method m, PartFigures& figures) {
    announceMethod(m, 0, 8, attr::kMethodName);
    biosPutString(0, int16_t(s + 9), methodName(m), kRightMethod);
    fillPanes(r.run, r.corpus, l);
    SideBySide pass{r.run, r.corpus, l, m};
    // The right pane back at the top ends every repetition outside the timing; the start screen
    // is the panes filled again.
    figures = timePart(
        timingOf(r.settings, r.part, m),
        [&] {
          pass.rightToTopUnseen();
          fillPanes(r.run, r.corpus, l);
        },
        [&](PartCounts& counts) { pass.timedPart(counts); });
    pass.rightToTopUnseen();
  });
}

}  // namespace kombalt
