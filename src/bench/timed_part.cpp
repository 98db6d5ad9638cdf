#include "bench/timed_part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/part_table.h"
#include "screen/bios_text.h"
#include "screen/screen_context.h"
#include "ui/menu.h"

namespace kombalt {

void showRepetition(int number, int repeat) {
  const std::string most = std::to_string(repeat);
  // The widest, so that "10/10" covers " 9/10"; a number alone goes up to kMaxRepeat.
  const int width = repeat > 0 ? int(2 * most.size() + 1) : 3;
  const std::string shown =
      repeat > 0 ? std::to_string(number) + "/" + most : std::to_string(number);
  char text[16];
  snprintf(text, sizeof text, "%*s", width, shown.c_str());
  const int16_t last = int16_t(screenContext.columns - 1), column = int16_t(last - width);
  // The bar's colour where the number goes, read as a cell; room for a whole row, as the optimiser
  // cannot see that one cell is read and warns of a two-byte buffer.
  uint8_t cells[2 * 256] = {};
  saveScreenRect(0, last, 1, int16_t(last + 1), cells);
  biosPutString(0, column, text, cells[1]);
}

void settle(const Timing& timing) {
  if (!timing.watchKeys) return settleScreen(timing.settleMs);
  abortOnKey();
  // In slices, so that a key in a long settle ends the run within a fiftieth of a second.
  constexpr int kSliceMs = 20;
  for (int left = timing.settleMs; left > 0; left -= kSliceMs) {
    settleScreen(std::min(left, kSliceMs));
    abortOnKey();
  }
}

void readyForTrial(const Timing& timing) {
  sendTrial(*timing.trials, std::string("ready ") + partInfo(timing.part).jsonName + " " +
                                (timing.method == Direct ? "direct" : "bios"));
}

void trialDone(const Timing& timing, uint64_t start, uint64_t end, uint8_t disturbed,
               const TrialFacts& facts) {
  std::string line = std::string("done ") + partInfo(timing.part).jsonName + " " +
                     (timing.method == Direct ? "direct" : "bios");
  for (const int64_t v : {int64_t(start), int64_t(end), int64_t(disturbed), int64_t(facts.busy),
                          int64_t(facts.bytes), int64_t(facts.writes), int64_t(facts.marginScrolls),
                          int64_t(facts.counts.lines), int64_t(facts.counts.chars)})
    line += " " + std::to_string(v);
  sendTrial(*timing.trials, line);
}

uint8_t disturbanceSince(const Disturbances& before) {
  const Disturbances now = terminalDisturbances();
  return uint8_t((now.resized != before.resized ? Resized : 0) |
                 (now.stopped != before.stopped ? Stopped : 0) |
                 (now.unanswered != before.unanswered ? Unanswered : 0) |
                 (before.timedByWrite() ? TimedByWrite : 0));
}

namespace {

// How a sample was timed: at the terminal's answers, by write() after the answers stopped, or
// half one and half the other. A median stands on one of them only.
enum StampKind { AtAnswers, ByWrite, Mixed };

StampKind stampKindOf(uint8_t d) {
  return d & Unanswered ? Mixed : d & TimedByWrite ? ByWrite : AtAnswers;
}

// Which samples a part's figures stand on: one way of timing, and whether the disturbed ones
// of it are left out (they are, where any of it was not disturbed).
struct KeptRule {
  StampKind kind;
  bool undisturbedOnly;
};

KeptRule keptRule(const PartFigures& f) {
  bool has[3] = {}, undisturbed[3] = {};
  for (int i = 0; i < f.samples; ++i) {
    const StampKind k = stampKindOf(f.disturbed[i]);
    has[k] = true;
    undisturbed[k] = undisturbed[k] || (f.disturbed[i] & (Resized | Stopped)) == 0;
  }
  const StampKind kind = has[AtAnswers] ? AtAnswers : has[ByWrite] ? ByWrite : Mixed;
  return {kind, undisturbed[kind]};
}

uint8_t leftOutUnder(const KeptRule& rule, uint8_t d) {
  if (stampKindOf(d) != rule.kind) return uint8_t(d & (Unanswered | TimedByWrite));
  return rule.undisturbedOnly ? uint8_t(d & (Resized | Stopped)) : uint8_t(0);
}

}  // namespace

uint8_t leftOutBy(const PartFigures& f, int sample) {
  return leftOutUnder(keptRule(f), f.disturbed[sample]);
}

int keptSamples(const PartFigures& f, uint64_t* kept) {
  const KeptRule rule = keptRule(f);
  int n = 0;
  for (int i = 0; i < f.samples; ++i)
    if (leftOutUnder(rule, f.disturbed[i]) == 0) kept[n++] = f.micros[i];
  return n;
}

int16_t busyBetween(const ThreadTime& from, const ThreadTime& to) {
  if (!from.known || !to.known || to.atMicros <= from.atMicros) return -1;
  const double wall = double(to.atMicros - from.atMicros) * 1000;
  const double waited = double(to.waitNanos - from.waitNanos);
  const double cpu = double(to.cpuNanos - from.cpuNanos);
  if (wall - waited <= 0) return 1000;
  return int16_t(std::lround(std::clamp(cpu / (wall - waited), 0.0, 1.0) * 1000));
}

int partBusy(const PartFigures& f) {
  uint64_t kept[kMaxRepeat];
  int n = 0;
  const KeptRule rule = keptRule(f);
  for (int i = 0; i < f.samples; ++i)
    if (leftOutUnder(rule, f.disturbed[i]) == 0 && f.busy[i] >= 0) kept[n++] = uint64_t(f.busy[i]);
  return n ? int(medianMicros(kept, n)) : -1;  // the one median, of thousandths here
}

Bound partBound(const PartFigures& f) {
  const float busy = partBusy(f);
  return busy < 0 ? Bound::Unknown : busy >= kWriterBusy ? Bound::Writer : Bound::Terminal;
}

void appendSamples(PartFigures& into, const PartFigures& more) {
  if (more.counts.lines > 0) into.counts = more.counts;
  for (int i = 0; i < more.samples && into.samples < kMaxRepeat; ++i) {
    const int k = into.samples++;
    into.micros[k] = more.micros[i];
    into.disturbed[k] = more.disturbed[i];
    into.starts[k] = more.starts[i];
    into.ends[k] = more.ends[i];
    into.cycles[k] = more.cycles[i];
    into.busy[k] = more.busy[i];
  }
  into.bytes += more.bytes;
  into.writes += more.writes;
  into.marginScrolls += more.marginScrolls;
}

void keepCyclesUpTo(PartFigures& f, int whole) {
  const int before = f.samples;
  int k = 0;
  for (int i = 0; i < before; ++i) {
    if (f.cycles[i] > whole) continue;
    f.micros[k] = f.micros[i];
    f.disturbed[k] = f.disturbed[i];
    f.starts[k] = f.starts[i];
    f.ends[k] = f.ends[i];
    f.cycles[k] = f.cycles[i];
    f.busy[k++] = f.busy[i];
  }
  f.samples = k;
  // The bytes and writes are kept as totals: the cut ones leave in proportion.
  if (before > 0) {
    f.bytes = f.bytes * uint64_t(k) / uint64_t(before);
    f.writes = f.writes * uint64_t(k) / uint64_t(before);
    f.marginScrolls = f.marginScrolls * uint64_t(k) / uint64_t(before);
  }
}

std::string disturbanceText(uint8_t reasons) {
  static constexpr struct {
    Disturbance bit;
    const char* word;
  } kWords[] = {{Resized, "resized"},
                {Stopped, "stopped"},
                {Unanswered, "unanswered"},
                {TimedByWrite, "timed_by_write"}};
  std::string text;
  for (const auto& [bit, word] : kWords) {
    if (!(reasons & bit)) continue;
    if (!text.empty()) text += ", ";
    text += word;
  }
  return text;
}

DisturbedCount disturbedCount(const PartFigures& f, uint8_t which) {
  DisturbedCount d{0, 0};
  for (int i = 0; i < f.samples; ++i) {
    d.count += (f.disturbed[i] & which) != 0;
    d.reasons = uint8_t(d.reasons | (f.disturbed[i] & which));
  }
  return d;
}

MedianInterval medianInterval(const uint64_t* sorted, int n) {
  // P(at most i of n fall below the median) for i = 0, 1, ...: the interval's ends are the
  // order statistics where that chance passes 2.5 %.
  double term = 1, below = 0;
  for (int i = 0; i < n; ++i) term /= 2;  // C(n, 0) / 2^n
  int j = 0;
  for (int i = 0; i < n; ++i) {
    below += term;
    if (below > 0.025) break;
    j = i + 1;
    term = term * (n - i) / (i + 1);
  }
  if (j < 1) return {false, 0, 0};
  return {true, sorted[j - 1], sorted[n - j]};
}

MedianInterval medianInterval(const PartFigures& f) {
  uint64_t kept[kMaxRepeat];
  const int n = keptSamples(f, kept);
  std::sort(kept, kept + n);
  return medianInterval(kept, n);
}

double medianIntervalPercent(const PartFigures& f) {
  const MedianInterval i = medianInterval(f);
  const uint64_t median = partSpread(f).median;
  if (!i.known || median == 0) return -1;
  return 100.0 * double(std::max(median - i.low, i.high - median)) / double(median);
}

PartSpread partSpread(const PartFigures& f) {
  uint64_t kept[kMaxRepeat];
  const int n = keptSamples(f, kept);
  if (n == 0) return {0, 0, 0};
  return {medianMicros(kept, n), *std::min_element(kept, kept + n),
          *std::max_element(kept, kept + n)};
}

double standardDeviation(const PartFigures& f) {
  uint64_t kept[kMaxRepeat];
  const int n = keptSamples(f, kept);
  if (n <= 1) return 0.0;
  double mean = 0;
  for (int i = 0; i < n; ++i) mean += double(kept[i]);
  mean /= n;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += (double(kept[i]) - mean) * (double(kept[i]) - mean);
  return std::sqrt(sum / n);
}

}  // namespace kombalt
