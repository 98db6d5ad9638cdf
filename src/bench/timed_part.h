// The timing rule of every timed part: a stamp right before its first drawing operation and one
// right after its last, each taken once the terminal has shown what came before. With repeats,
// one warm-up run that is not counted, then each repetition from the part's start screen drawn
// again outside the timing; the part's duration is the median.
#pragma once

#include <algorithm>
#include <cstdint>

#include "bench/bench_run.h"
#include "screen/keyboard_clock.h"
#include "screen/terminal_query.h"

namespace kombalt {

// The median of n durations (the mean of the two middle ones for an even n); 0 for none.
uint64_t medianMicros(const uint64_t* micros, int n);

// Runs `body` as one timed part of method m. `drawStart` draws the part's start screen; the pass
// has drawn it before the first run. The counts body adds to the run are those of one
// repetition; start and end receive the stamps of the last repetition.
template <class DrawStart, class Body>
void timePart(BenchRun& run, Part part, Method m, uint64_t& start, uint64_t& end,
              DrawStart drawStart, Body body) {
  PartFigures& f = run.parts[part][m];
  const uint32_t lines = run.lineCount[m], chars = run.charCount[m];
  const int first = repeatCount > 1 ? -1 : 0;  // -1: the warm-up
  for (int k = first; k < repeatCount; ++k) {
    if (k != first) drawStart();
    run.lineCount[m] = lines;
    run.charCount[m] = chars;
    const uint64_t bytes = terminalBytesWritten();
    start = stampMicros();
    body();
    end = stampMicros();
    if (k < 0) continue;
    f.micros[f.samples++] = end - start;
    f.bytes += terminalBytesWritten() - bytes;
  }
  f.lines += run.lineCount[m] - lines;
  f.chars += run.charCount[m] - chars;
}

inline uint64_t partMedian(const BenchRun& run, Part part, Method m) {
  return medianMicros(run.parts[part][m].micros, run.parts[part][m].samples);
}

// The median, least and most of a part's durations (all 0 for a method that did not run).
struct PartSpread {
  uint64_t median, min, max;
};
inline PartSpread partSpread(const PartFigures& f) {
  if (f.samples == 0) return {0, 0, 0};
  const uint64_t* s = f.micros;
  return {medianMicros(s, f.samples), *std::min_element(s, s + f.samples),
          *std::max_element(s, s + f.samples)};
}

// A part's lines a second from its median (0 for a method that did not run).
inline uint64_t partLineRate(const BenchRun& run, Part part, Method m) {
  const uint64_t median = partMedian(run, part, m);
  return median ? uint64_t(run.parts[part][m].lines) * 1000000 / median : 0;
}

}  // namespace kombalt
