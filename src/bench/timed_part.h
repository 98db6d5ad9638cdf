// The timing rule of every timed part: a stamp right before its first drawing operation and one
// right after its last, each taken once the terminal has shown what came before. With repeats,
// one warm-up run that is not counted, then each repetition from the part's start screen drawn
// again outside the timing; the part's duration is the median of the repetitions nothing
// disturbed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/bench_run.h"
#include "screen/keyboard_clock.h"
#include "screen/terminal_query.h"

namespace kombalt {

// The median of n durations (the mean of the two middle ones for an even n); 0 for none.
uint64_t medianMicros(const uint64_t* micros, int n);

// What disturbed the terminal since `before` was read.
uint8_t disturbanceSince(const Disturbances& before);

// "2/5" at the right end of the title bar, in the colours the bar has there: the counted
// repetition that starts next, of `repeat`.
void showRepetition(int number, int repeat);

// Runs `body` as one timed part, `repeat` times (1 to kMaxRepeat). `drawStart` draws the part's
// start screen; the caller has drawn it before the first run. `body` counts what it draws into
// the PartCounts it is given, inside the timed loop; the figures returned hold the counts of one
// repetition, the duration of each counted one and the bytes and writes they sent.
template <class DrawStart, class Body>
PartFigures timePart(int repeat, DrawStart drawStart, Body body) {
  PartFigures f{};
  repeat = std::clamp(repeat, 1, kMaxRepeat);
  const int first = repeat > 1 ? -1 : 0;  // -1: the warm-up
  for (int k = first; k < repeat; ++k) {
    // A resize while the start screen is drawn is repainted inside the timing.
    const Disturbances before = terminalDisturbances();
    if (repeat > 1 && k >= 0) showRepetition(k + 1, repeat);
    if (k != first) drawStart();
    PartCounts counts;
    const uint64_t start = stampMicros();
    const uint64_t bytes = terminalBytesWritten(), writes = terminalWrites();
    body(counts);
    const uint64_t end = stampMicros();
    f.counts = counts;
    if (k < 0) continue;
    f.disturbed[f.samples] = disturbanceSince(before);
    f.micros[f.samples++] = end - start;
    f.bytes += terminalBytesWritten() - bytes;
    f.writes += terminalWrites() - writes;
  }
  return f;
}

// A disturbance's reasons as the JSON and the summary name them: "resized", "stopped",
// "unanswered", "timed_by_write", joined by ", ".
std::string disturbanceText(uint8_t reasons);

// The durations the part's figures stand on: of one timing only (those timed at the terminal's
// answers where there are any, else those timed by write(), else the ones half and half), and
// within it the undisturbed ones, or all of them where every one was resized or stopped. Returns
// how many it put into `kept`.
int keptSamples(const PartFigures& f, uint64_t* kept);
// How many of the part's repetitions were disturbed in one of the ways of `which`, and by what
// (those bits of all of them).
struct DisturbedCount {
  int count;
  uint8_t reasons;
};
DisturbedCount disturbedCount(const PartFigures& f, uint8_t which);

// The median, least and most of a part's kept durations (all 0 for a method that did not run).
struct PartSpread {
  uint64_t median, min, max;
};
PartSpread partSpread(const PartFigures& f);

inline uint64_t partMedian(const BenchRun& run, Part part, Method m) {
  return partSpread(run.parts[part][m]).median;
}

// A part's lines a second from its median (0 for a method that did not run).
inline uint64_t partLineRate(const BenchRun& run, Part part, Method m) {
  const uint64_t median = partMedian(run, part, m);
  return median ? uint64_t(run.parts[part][m].counts.lines) * 1000000 / median : 0;
}

}  // namespace kombalt
