#include "bench/driver.h"

#include "bench/bench_run.h"
#include "bench/corpus.h"
#include "bench/full_scroll_test.h"
#include "bench/paging_test.h"
#include "bench/report.h"
#include "bench/results.h"
#include "bench/saved_palette.h"
#include "bench/side_by_side_test.h"
#include "bench/stacked_scroll_test.h"
#include "bench/test_screen.h"
#include "screen/bios_text.h"
#include "screen/dos.h"
#include "screen/keyboard_clock.h"
#include "screen/screen_context.h"
#include "screen/vram_ops.h"
#include "ui/display_info.h"
#include "ui/frames.h"
#include "ui/menu.h"
#include "ui/yes_no.h"

namespace kombalt {

std::string runFailure;
RunFigures runFigures;

namespace {

// 文字出力とスクロールの / スピードを計ります 。
constexpr char kOpening1[] =
    "\x95\xb6\x8e\x9a\x8f\x6f\x97\xcd\x82\xc6\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x82\xcc";
constexpr char kOpening2[] =
    "\x83\x58\x83\x73\x81\x5b\x83\x68\x82\xf0\x8c\x76\x82\xe8\x82\xdc\x82\xb7 \x81\x42";

// Colour 1, the background of the test screens, becomes a darker blue for the run.
void darkenColourOne() {
  const int16_t reg = getPaletteRegister(1);
  savedPalette = SavedPalette{reg, getDacColor(reg, 1), getDacColor(reg, 2), getDacColor(reg, 3)};
  setDacColor(reg, 0, 0, 0x16);
}

void restoreColourOne() {
  setDacColor(savedPalette.reg, savedPalette.red, savedPalette.green, savedPalette.blue);
}

void drawOpeningBox(const Layout& l) {
  const int16_t top = l.boxTop, left = l.boxLeft, text = int16_t(left + 2);
  drawFrame(int16_t(top + 4), left, int16_t(top + 9), int16_t(left + 42), 0x0E);
  biosPutString(int16_t(top + 5), text, "V-TEXT Bench mark Ver. 1.2", 0x0C);
  biosPutString(int16_t(top + 6), text, kOpening1, 0x0F);
  biosPutString(int16_t(top + 7), text, kOpening2, 0x0F);
}

// Title bar, blue text area and key bar; the key bar shows with the first whole redraw.
void drawTestScreen(const Layout& l) {
  clearScreen();
  paintRows(0, 0, 0, l.columns, attr::kTitleBar);
  paintRows(1, 0, l.textBottom, l.columns, attr::kTextFill);
  drawKeyBar(l.lastRow, l.columns, attr::kTitleBar);
  biosPutString(0, l.titleColumn, titleText, attr::kTitleBar);
}

int16_t corpusFailed(const CorpusResult& c) {
  if (c.status == CorpusStatus::OutOfMemory) {
    cursorPrintf("MEM %d\n", int(c.failedLine));
    return kRunOutOfMemory;
  }
  runFailure = dataFilePath + ": " + c.reason;
  return kRunNoTestText;
}

}  // namespace

int16_t runBenchmark(int16_t columns, int16_t lastRow) {
  BenchRun run{};
  skipMenuPauses(batchRun);
  darkenColourOne();
  const Layout l = layoutFor(columns, lastRow);
  showDisplayInfo(l.boxTop, l.boxLeft);
  drawOpeningBox(l);
  // An unattended run takes the prompt as answered YES.
  if (!batchRun && askYesNo(int16_t(l.boxTop + 8), int16_t(l.boxLeft + 2)) != 0)
    return kRunDeclined;
  setCursorShape(0);
  biosPutString(int16_t(l.boxTop + 8), int16_t(l.boxLeft + 2), "      Wait...    ", 0x0A);
  drawTestScreen(l);
  animateMenu(2, 2, MenuFileOpen);
  run.runDate = getDosDate();
  run.runTime = getDosTime();
  TestCorpus corpus{};
  const CorpusResult built = buildCorpus(corpus, columns, dataFilePath);
  if (built.status != CorpusStatus::Ready) {
    releaseCorpus(corpus);  // what was obtained; the run ends here
    return corpusFailed(built);
  }
  setCursorShape(0);
  run.lineCount[Direct] = run.lineCount[Bios] = 0;
  runPagingTest(run, corpus, l);
  runFullScrollTest(run, corpus, l);
  runStackedScrollTest(run, corpus, l);
  runSideBySideTest(run, corpus, l);
  BenchResult result{};
  const KeyCode key = showResults(run, corpus, l, result);
  runFigures = RunFigures{
      true, l, run, result, queryTerminal(), uint8_t(screenContext.videoMode), methodSelection};
  if (key == 'F' || key == 'f') writeReport(run, result, l);
  restoreColourOne();
  return kRunFinished;
}

}  // namespace kombalt
