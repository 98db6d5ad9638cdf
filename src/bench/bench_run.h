// What one run collects (every timed part's figures, and the counts and durations scoring sums
// from them), and the layout values every test screen shares. Both belong to one call of
// runBenchmark.
#pragma once

#include <cstdint>

#include "bench/run_settings.h"
#include "screen/dos.h"

namespace kombalt {

enum Method : int16_t { Direct = 0, Bios = 1 };

// The timed parts of a run, in the order it runs them; part_table.h describes each. A test may
// add one part of its own after them (addPart), numbered kPartCount.
enum Part : int { PagingPart, FullScrollPart, StackedPart, SideBySidePart, kPartCount };
constexpr int kMaxParts = kPartCount + 1;

// What one repetition of a timed part drew, counted inside its timed loop: the lines (a Paging
// row, a scroll step's new line) and the text bytes of the Paging test.
struct PartCounts {
  uint32_t lines = 0, chars = 0;
};

// What happened to the terminal during a timed repetition (or while its start screen was drawn):
// bits, 0 for none. A resized or stopped repetition measured the repaint or the stop as well; an
// unanswered one has a stamp taken when the output was drained, not when the terminal answered;
// one timed by write() came after such a stamp, and was measured another way altogether.
enum Disturbance : uint8_t {
  Undisturbed = 0,
  Resized = 1,
  Stopped = 2,
  Unanswered = 4,
  TimedByWrite = 8,
};

// One timed part of one method: its counts, the duration of each counted repetition and what
// disturbed it, and the bytes they all sent to the terminal, in how many writes. Zero for a
// method that did not run.
struct PartFigures {
  PartCounts counts;
  int samples;
  uint64_t micros[kMaxRepeat];
  uint8_t disturbed[kMaxRepeat];
  uint64_t starts[kMaxRepeat], ends[kMaxRepeat];  // each sample's stamps, on the monotonic clock
  uint16_t cycles[kMaxRepeat];  // a survey's trials: the cycle each sample belongs to (from 1)
  // The writer's own time over each sample (from just before its start stamp to just after its
  // end stamp): its share busy, on a CPU, of the time it was not waiting for one, in thousandths;
  // -1: not known.
  int16_t busy[kMaxRepeat];
  uint64_t bytes, writes;
  uint64_t marginScrolls;  // windows the renderer scrolled inside left/right margins meanwhile
};

// The totals scoring makes from the parts' figures: durations are microseconds between two
// stamps taken once the terminal has shown everything drawn before them.
struct BenchRun {
  uint32_t charCount[2];
  uint64_t charMicros[2];
  uint32_t lineCount[2];
  uint64_t scrollMicros[2];  // summed over the scroll tests
  DosDate runDate;
  DosTime runTime;
  char labelBuffer[8];  // the label of the line being drawn
  PartFigures parts[kMaxParts][2];
};

struct Layout {
  int16_t columns;
  int16_t lastRow;          // the bottom row: the function-key bar
  int16_t textBottom;       // the last row of test text
  int16_t upperPaneBottom;  // stacked test: the upper pane's last row
  int16_t lowerPaneTitle;   // stacked test: the lower pane's title row
  int16_t lowerPaneHeight;  // stacked test: the lower pane's rows, its title included
  int16_t splitColumn;      // side-by-side test: the divider
  int16_t boxTop;           // the display-information box's text row
  int16_t boxLeft;          // the left column of the 43-column boxes
  int16_t titleColumn;      // where the title stands on a title bar
};

Layout layoutFor(int16_t columns, int16_t lastRow);

// The methods a selection runs, in their order.
struct MethodList {
  int count;
  Method methods[2];
};
MethodList methodsToRun(MethodSelection selection);
bool methodRuns(MethodSelection selection, Method m);

}  // namespace kombalt
