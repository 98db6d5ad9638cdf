#include "bench/driver.h"

#include "bench/bench_run.h"
#include "bench/corpus.h"
#include "bench/part_screen.h"
#include "bench/part_table.h"
#include "bench/report.h"
#include "bench/results.h"
#include "bench/saved_palette.h"
#include "bench/timed_part.h"
#include "bench/trial_channel.h"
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
namespace {

// 文字出力とスクロールの / スピードを計ります 。
constexpr char kOpening1[] =
    "\x95\xb6\x8e\x9a\x8f\x6f\x97\xcd\x82\xc6\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x82\xcc";
constexpr char kOpening2[] =
    "\x83\x58\x83\x73\x81\x5b\x83\x68\x82\xf0\x8c\x76\x82\xe8\x82\xdc\x82\xb7 \x81\x42";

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

RunOutcome corpusFailed(const CorpusResult& c) {
  RunOutcome o;
  if (c.status == CorpusStatus::OutOfMemory) {
    cursorPrintf("MEM %d\n", int(c.failedLine));
    o.status = kRunOutOfMemory;
  } else {
    o.status = kRunNoTestText;
    o.failure = dataFilePath + ": " + c.reason;
  }
  return o;
}

// The timed parts and the result box: the figures of a finished run, and the key at the box.
KeyCode measure(BenchRun& run, TestCorpus& corpus, const Layout& l, const RunSettings& settings,
                RunOutcome& o) {
  for (const PartInfo& p : partTable()) {
    PartRun part{run, corpus, l, settings, p.part};
    p.run(part);
  }
  BenchResult result{};
  const KeyCode key = showResults(run, corpus, l, settings, result);
  o.finished = true;
  o.figures = RunFigures{
      l, run, result, queryTerminal(), uint8_t(screenContext.videoMode), methodSelection};
  return key;
}

// A survey's trials: the passes it asks for, each part of one in the survey's order, a trial at
// a time; every pass's samples of a part and method added to the earlier ones.
bool takeTrials(BenchRun& run, TestCorpus& corpus, const Layout& l, const RunSettings& settings) {
  TrialChannel& c = *settings.trials;
  // The size, then what a record made of the trials alone needs: the drawing, the version.
  sendTrial(c, "hello " + std::to_string(l.columns) + "x" + std::to_string(l.lastRow + 1) + " " +
                   std::to_string(kDrawing) + " " + (c.version.empty() ? "0" : c.version));
  for (std::vector<Part> pass; !(pass = awaitPass(c)).empty();)
    for (const Part p : pass) {
      const PartFigures before[2] = {run.parts[p][Direct], run.parts[p][Bios]};
      PartRun part{run, corpus, l, settings, p};
      partInfo(p).run(part);
      for (Method m : {Direct, Bios}) {
        PartFigures more = run.parts[p][m];
        run.parts[p][m] = before[m];
        appendSamples(run.parts[p][m], more);
      }
    }
  if (c.wholeCycles >= 0)
    for (auto& part : run.parts)
      for (PartFigures& f : part) keepCyclesUpTo(f, c.wholeCycles);
  return c.quit;
}

}  // namespace

RunOutcome runBenchmark(int16_t columns, int16_t lastRow, const RunSettings& settings) {
  BenchRun run{};
  skipMenuPauses(settings.batch);
  darkenColourOne();
  const Layout l = layoutFor(columns, lastRow);
  showDisplayInfo(l.boxTop, l.boxLeft);
  drawOpeningBox(l);
  // An unattended run takes the prompt as answered YES.
  if (!settings.batch && !settings.trials &&
      askYesNo(int16_t(l.boxTop + 8), int16_t(l.boxLeft + 2)) != 0)
    return RunOutcome{kRunDeclined};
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
  RunOutcome o;
  if (settings.trials) {
    const bool whole = takeTrials(run, corpus, l, settings);
    releaseCorpus(corpus);
    restoreColourOne();
    if (!whole) return RunOutcome{kRunTrialsCut, "the survey's channel ended before its trials"};
    sumParts(run);
    o.finished = true;
    o.figures = RunFigures{
        l, run, scoreRun(run), queryTerminal(), uint8_t(screenContext.videoMode), methodSelection};
    return o;
  }
  const KeyCode key = measure(run, corpus, l, settings, o);
  if (key == 'F' || key == 'f')
    o.reportError = writeReport(run, o.figures.result, l, settings).reason();
  restoreColourOne();
  return o;
}

}  // namespace kombalt
