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
#include "bench/trial_channel.h"
#include "platform/median.h"
#include "screen/keyboard_clock.h"
#include "screen/terminal_query.h"

namespace kombalt {

// What disturbed the terminal since `before` was read.
uint8_t disturbanceSince(const Disturbances& before);

// "2/5" at the right end of the title bar, in the colours the bar has there: the counted
// repetition that has just drawn its last step, of `repeat`; its number alone where the count
// is not known (repeat 0), right-aligned in three columns.
void showRepetition(int number, int repeat);

// How a part is timed: how many counted repetitions (a fixed count, or as many as add up to a
// time), and how long nothing is sent around each (so that a terminal's last frame of one falls
// before the next begins).
struct Timing {
  int repeat = 1;     // 1 to kMaxRepeat, where minTimeMs is 0
  int settleMs = 0;   // 0: off
  int minTimeMs = 0;  // repetitions until they add up to this and number kMinTimeRepetitions
  TrialChannel* trials = nullptr;  // a survey's trials: it says when each repetition goes
  Part part = PagingPart;          // which part and method are timed, for the survey's channel
  Method method = Direct;
  // An unattended run looks at the keyboard between repetitions and through the settles, where
  // a key ends it as one in a menu pause does; an interactive run only in the pauses.
  bool watchKeys = false;

  // Whether another counted repetition is due after `done` of them lasting `micros` in all.
  bool wantsMore(int done, uint64_t micros) const {
    if (minTimeMs == 0) return done < std::clamp(repeat, 1, kMaxRepeat);
    return done < kMaxRepeat && (done < kMinTimeRepetitions || micros < uint64_t(minTimeMs) * 1000);
  }
  bool warmsUp() const { return minTimeMs > 0 || repeat > 1; }
  int shownCount() const { return minTimeMs > 0 ? 0 : repeat; }  // 0: not known in advance
};

// Runs `body` as one timed part, `timing.repeat` times. `drawStart` draws the part's start
// screen; the caller has drawn it before the first run. `body` counts what it draws into the
// PartCounts it is given, inside the timed loop; the figures returned hold the counts of one
// repetition, the duration and stamps of each counted one and the bytes and writes they sent.
// With a settle time, nothing is sent for that long between a counted repetition's start screen
// and its start stamp, and after its end stamp; the settle is no part of any duration.
// The writer's share busy between two readings of its thread's time, in thousandths: its time
// on a CPU over the time it did not wait for one on a run queue (so that a loaded machine does
// not hide that it was busy); -1 where not known.
int16_t busyBetween(const ThreadTime& from, const ThreadTime& to);

// The settle around a counted repetition (nothing sent for `timing.settleMs`); where keys are
// watched, a key before or during it aborts the run.
void settle(const Timing& timing);

// Tells the survey that the part's start screen is drawn: "ready paging direct".
void readyForTrial(const Timing& timing);
// What else a trial's sample holds, sent with it so that the survey keeps the sample whatever
// happens to the terminal after: the writer's share busy (thousandths, -1 unknown), the bytes
// and writes sent, the windows scrolled inside margins, the lines and characters drawn.
struct TrialFacts {
  int16_t busy;
  uint64_t bytes, writes, marginScrolls;
  PartCounts counts;
};
// Tells it what a trial took: "done paging direct START END DISTURBED BUSY BYTES WRITES MARGINS
// LINES CHARACTERS".
void trialDone(const Timing& timing, uint64_t start, uint64_t end, uint8_t disturbed,
               const TrialFacts& facts);

// One part and method in a survey's trials: a trial each time the survey says go, the start
// screen again each time it asks for the trial once more, until it says next. A trial of cycle 0
// is the warm-up and is not counted. Nothing is drawn after a trial until the survey's word.
template <class DrawStart, class Body>
PartFigures timeTrials(const Timing& timing, DrawStart drawStart, Body body) {
  PartFigures f{};
  readyForTrial(timing);
  for (;;) {
    const Turn turn = awaitTurn(*timing.trials);
    if (turn.kind == Turn::Next) break;
    if (turn.kind == Turn::Again) {
      drawStart();
      readyForTrial(timing);
      continue;
    }
    const Disturbances before = terminalDisturbances();
    PartCounts counts;
    const ThreadTime from = threadTime();
    const uint64_t start = stampMicros();
    const uint64_t bytes = terminalBytesWritten(), writes = terminalWrites();
    const uint64_t margins = terminalMarginScrolls();
    body(counts);
    showRepetition(++timing.trials->taken[timing.part][timing.method], 0);
    const uint64_t end = stampMicros();
    const ThreadTime to = threadTime();
    f.counts = counts;
    const uint8_t disturbed = disturbanceSince(before);
    const TrialFacts facts{busyBetween(from, to), terminalBytesWritten() - bytes,
                           terminalWrites() - writes, terminalMarginScrolls() - margins, counts};
    trialDone(timing, start, end, disturbed, facts);
    if (turn.cycle == 0 || f.samples == kMaxRepeat) continue;
    f.disturbed[f.samples] = disturbed;
    f.starts[f.samples] = start;
    f.ends[f.samples] = end;
    f.cycles[f.samples] = uint16_t(turn.cycle);
    f.busy[f.samples] = facts.busy;
    f.micros[f.samples++] = end - start;
    f.bytes += facts.bytes;
    f.writes += facts.writes;
    f.marginScrolls += facts.marginScrolls;
  }
  return f;
}

template <class DrawStart, class Body>
PartFigures timePart(const Timing& timing, DrawStart drawStart, Body body) {
  if (timing.trials) return timeTrials(timing, drawStart, body);
  PartFigures f{};
  const int first = timing.warmsUp() ? -1 : 0;  // -1: the warm-up
  uint64_t counted = 0;
  for (int k = first; k < 0 || timing.wantsMore(k, counted); ++k) {
    // A resize while the start screen is drawn is repainted inside the timing.
    const Disturbances before = terminalDisturbances();
    if (k != first) drawStart();
    if (k >= 0) settle(timing);
    PartCounts counts;
    const ThreadTime from = threadTime();
    const uint64_t start = stampMicros();
    const uint64_t bytes = terminalBytesWritten(), writes = terminalWrites();
    const uint64_t margins = terminalMarginScrolls();
    body(counts);
    // The repetition's number, drawn after its last step and inside its timing: a terminal that
    // drops every frame between still shows this change, its last (the full-screen scroll ends
    // on its start screen).
    if (timing.warmsUp() && k >= 0) showRepetition(k + 1, timing.shownCount());
    const uint64_t end = stampMicros();
    const ThreadTime to = threadTime();
    f.counts = counts;
    if (k < 0) continue;
    f.disturbed[f.samples] = disturbanceSince(before);
    f.starts[f.samples] = start;
    f.ends[f.samples] = end;
    f.busy[f.samples] = busyBetween(from, to);
    f.micros[f.samples++] = end - start;
    counted += end - start;
    f.bytes += terminalBytesWritten() - bytes;
    f.writes += terminalWrites() - writes;
    f.marginScrolls += terminalMarginScrolls() - margins;
    settle(timing);
  }
  return f;
}

inline Timing timingOf(const RunSettings& s, Part part, Method m) {
  return {s.repeat, s.settleMs, s.minTimeMs, s.trials, part, m, s.batch && !s.trials};
}

// The samples of `more` after those of `into` (as many as there is room for), their bytes and
// writes added: a survey's passes over a part, one trial each, make one part's figures.
void appendSamples(PartFigures& into, const PartFigures& more);
// Only the samples of cycles 1 to `whole`: a survey cut short keeps the cycles it took whole.
void keepCyclesUpTo(PartFigures& f, int whole);

// A disturbance's reasons as the JSON and the summary name them: "resized", "stopped",
// "unanswered", "timed_by_write", joined by ", ".
std::string disturbanceText(uint8_t reasons);

// Why a counted sample is left out of its part's figures: 0 where it counts, else the bits of
// its disturbance that put it out. The figures stand on one timing only (the samples timed at
// the terminal's answers where there are any, else those timed by write(), else the ones half
// and half), and within it on the undisturbed ones, or on all of them where every one was
// resized or stopped.
uint8_t leftOutBy(const PartFigures& f, int sample);
// The durations that count, in run order; returns how many it put into `kept`.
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

// A 95 % interval of a part's median from its kept samples alone, by their order (no
// assumption about how they are spread): from the j-th least to the j-th most, j the largest
// with at most 2.5 % of chance on each side. Fewer than 6 samples give none.
struct MedianInterval {
  bool known;
  uint64_t low, high;
};
MedianInterval medianInterval(const PartFigures& f);
// The same of n sorted durations.
MedianInterval medianInterval(const uint64_t* sorted, int n);
// The wider half of that interval in per cent of the median; negative where there is none.
double medianIntervalPercent(const PartFigures& f);

// The population standard deviation of the part's kept samples, in microseconds.
double standardDeviation(const PartFigures& f);

// A count per second over a duration in microseconds, in whole units (0 for no duration).
inline uint64_t perSecond(uint64_t count, uint64_t micros) {
  return micros ? count * 1000000 / micros : 0;
}

inline uint64_t partMedian(const BenchRun& run, Part part, Method m) {
  return partSpread(run.parts[part][m]).median;
}

// What bounded a part's figures: the program writing its bytes (its rate is then a lower bound on
// the terminal's), or the terminal taking them in; not known where the writer's time was not.
// Busy for 90 % of the time, less a margin of 5 points for the noise of one run's median: a
// writer at the limit measures 93 to 99 %, one the terminal holds back 30 to 60 %.
enum class Bound { Unknown, Writer, Terminal };
constexpr int kWriterBusy = 850;  // thousandths
// The median of the kept samples' busy shares, in thousandths; -1 where not known.
int partBusy(const PartFigures& f);
Bound partBound(const PartFigures& f);

// A part's lines a second from its median (0 for a method that did not run).
inline uint64_t partLineRate(const BenchRun& run, Part part, Method m) {
  return perSecond(run.parts[part][m].counts.lines, partMedian(run, part, m));
}

}  // namespace kombalt
