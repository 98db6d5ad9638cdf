#include "bench/side_by_side_test.h"

#include <cstring>

#include "bench/test_screen.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "screen/vram_ops.h"
#include "ui/frames.h"
#include "ui/menu.h"

namespace kombalt {
namespace {

constexpr TextAttr kRightTitle = 0x30, kRightMethod = 0x34, kDivider = 0x0F;
constexpr char kBar[] = "\x05";

struct SideBySide {
  BenchRun& run;
  const TestCorpus& corpus;
  const Layout& l;
  Method m;

  int16_t split() const { return l.splitColumn; }
  int16_t bottom() const { return l.textBottom; }

  // The line with index i at row r of the pane whose first column is `first`: label and bar, the
  // text, and the end mark only where it fits the pane.
  void paneLine(int16_t r, bool left, int i) {
    const int16_t first = left ? 0 : int16_t(split() + 1);
    const int len = 6 + int(strlen(corpus.halfLine[i]));
    formatLineNumber(run.labelBuffer, i + 1);
    strcat(run.labelBuffer, kBar);
    vramPutString(r, first, run.labelBuffer, attr::kLabel);
    vramPutString(r, int16_t(first + 6), corpus.halfLine[i], attr::kText);
    const bool fits = left ? len < split() - 1 : split() + len < l.columns - 1;
    if (fits) vramPutString(r, int16_t(first + len), "\x1b", attr::kEndMark);
  }
  void scroll(bool left, bool up, bool vramOnly) {
    const int16_t b = bottom();
    if (!left)
      ((m == Direct || vramOnly) ? (up ? vramScrollUp : vramScrollDown)
                                 : (up ? biosScrollUp : biosScrollDown))(
          1, int16_t(split() + 1), b, l.columns, attr::kOpenedRow);
    else if (m == Direct)
      (up ? vramScrollUp : vramScrollDown)(1, 0, b, split(), attr::kOpenedRow);
    else
      (up ? biosScrollUp : biosScrollDown)(1, 0, b, int16_t(split() - 1), attr::kOpenedRow);
  }
  // The Direct bands: the left pane, and the divider with the right pane to the last column.
  void redraw(bool left, int16_t row) {
    if (m == Bios)
      vramRefreshRow(row);
    else if (left)
      vramRefreshColumns(0, split());
    else
      vramRefreshColumns(split(), int16_t(l.columns - split()));
  }
  // One pane moves one line: counted, scrolled, the new line written, redrawn.
  void move(bool left, bool up, int index, int lines) {
    run.lineCount[m] += uint32_t(lines);
    scroll(left, up, false);
    const int16_t row = up ? bottom() : int16_t(1);
    paneLine(row, left, index);
    redraw(left, row);
  }
  // The right pane moved in the VRAM only, redrawn once at the end.
  void moveRightUnseen(bool up, int index) {
    scroll(false, up, true);
    paneLine(up ? bottom() : int16_t(1), false, index);
  }
  void timedPart();
  void stepY();
};

void fillPanes(BenchRun& run, const TestCorpus& c, const Layout& l) {
  SideBySide s{run, c, l, Direct};
  for (bool left : {true, false})
    for (int16_t r = 1; r <= l.textBottom; ++r) s.paneLine(r, left, r - 1);
  vramRefreshAll();
}

// Steps A to F with X between D and E; each pane stays a continuous view of the text.
void SideBySide::timedPart() {
  const int n = 257 - l.lastRow, up = l.lastRow - 1, down = 256 - l.lastRow;
  for (int k = 0; k < n; ++k) move(true, true, up + k, 1);      // A
  for (int k = 0; k < n; ++k) move(true, false, down - k, 1);   // B
  for (int k = 0; k < n; ++k) move(false, true, up + k, 1);     // C
  for (int k = 0; k < n; ++k) move(false, false, down - k, 1);  // D
  for (int k = 0; k < n; ++k) moveRightUnseen(true, up + k);    // X
  vramRefreshAll();
  for (int k = 0; k < n; ++k) {  // E
    move(true, true, up + k, 2);
    move(false, false, down - k, 0);
  }
  for (int k = 0; k < n; ++k) {  // F
    move(true, false, down - k, 2);
    move(false, true, up + k, 0);
  }
}

// After the measurement the right pane goes back to the top, unseen until one redraw.
void SideBySide::stepY() {
  const int n = 257 - l.lastRow, down = 256 - l.lastRow;
  for (int k = 0; k < n; ++k) moveRightUnseen(false, down - k);
  vramRefreshColumns(split(), int16_t(l.columns - split()));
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

void runSideBySideTest(BenchRun& run, const TestCorpus& corpus, const Layout& l) {
  const int16_t s = l.splitColumn;
  animateMenu(2, 2, MenuSideBySide);
  drawScreen(l);
  fillPanes(run, corpus, l);
  animateMenu(2, 2, MenuScroll);
  biosPutString(0, 1, "Scroll", attr::kTitleBar);
  biosPutString(0, 15, "KOMBALT 1.2", attr::kTitleBar);
  biosPutString(0, int16_t(s + 2), "Scroll", kRightTitle);
  biosPutString(0, int16_t(s + 16), "M.Quellbar", kRightTitle);
  const MethodList methods = methodsToRun(methodSelection);
  for (int i = 0; i < methods.count; ++i) {
    const Method m = methods.methods[i];
    announceMethod(m, 0, 8, attr::kMethodName);
    biosPutString(0, int16_t(s + 9), methodName(m), kRightMethod);
    fillPanes(run, corpus, l);
    SideBySide pass{run, corpus, l, m};
    // Y ends every repetition outside the timing; the start screen is the panes filled again.
    timePart(
        run, SideBySidePart, m, run.scrollStartMicros[m], run.scrollEndMicros[m],
        [&] {
          pass.stepY();
          fillPanes(run, corpus, l);
        },
        [&] { pass.timedPart(); });
    pass.stepY();
  }
  for (Method m : {Direct, Bios}) run.scrollMicros[m] += partMedian(run, SideBySidePart, m);
}

}  // namespace kombalt
