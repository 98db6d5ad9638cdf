#include "control/run_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/part_table.h"
#include "bench/timed_part.h"

namespace kombalt {
namespace {

std::string tableLine(const RunFigures& f, const PartInfo& p) {
  std::string line = "kombalt: " + titleColumn(p);
  for (Method m : {Direct, Bios}) {
    const PartFigures& part = f.run.parts[p.part][m];
    char text[48];
    const double interval = medianIntervalPercent(part);
    // A figure the writer bounded is marked: the terminal took in at least that fast.
    const char* mark = partBound(part) == Bound::Writer ? "*" : " ";
    if (part.samples == 0)
      snprintf(text, sizeof text, "%10s%9s", "-", "");
    else if (interval < 0)
      snprintf(text, sizeof text, "%10.1f%s%8s", partSpread(part).median / 1000.0, mark, "");
    else
      snprintf(text, sizeof text, "%10.1f%s\u00b1%5.1f %%", partSpread(part).median / 1000.0, mark,
               interval);
    line += text;
  }
  return line;
}

// The method's name without the blanks that let it cover the other's on screen.
const char* shortName(Method m) {
  return m == Direct ? "DIRECT" : "BIOS";
}

// Samples resized or stopped are left out of the medians; where a part has nothing else its
// median keeps them.
void disturbanceLines(const RunFigures& f, std::vector<std::string>& lines) {
  int count = 0, samples = 0;
  uint8_t reasons = 0;
  std::string allOf;
  for (const PartInfo& p : partTable())
    for (Method m : {Direct, Bios}) {
      const PartFigures& part = f.run.parts[p.part][m];
      const DisturbedCount d = disturbedCount(part, Resized | Stopped);
      count += d.count, samples += part.samples;
      reasons = uint8_t(reasons | d.reasons);
      if (d.count > 0 && d.count == part.samples && allOf.empty())
        allOf = std::string(p.title) + " " + shortName(m);
    }
  if (count == 0) return;
  lines.push_back("kombalt: " + std::to_string(count) + " of " + std::to_string(samples) +
                  " samples disturbed (" + disturbanceText(reasons) + "): not in the medians");
  if (!allOf.empty())
    lines.push_back("kombalt: " + allOf + ": every sample disturbed, its median has them");
}

// Where the first unanswered stamp fell: "full-screen scroll BIOS sample 2" (counted from 1),
// or "... BIOS warm-up".
std::string unansweredPlace(const BenchRun& run) {
  for (const PartInfo& p : partTable())
    for (Method m : {Direct, Bios}) {
      const PartFigures& part = run.parts[p.part][m];
      for (int i = 0; i < part.samples; ++i) {
        if (!(part.disturbed[i] & (Unanswered | TimedByWrite))) continue;
        const std::string where = std::string(p.title) + " " + shortName(m);
        return where + (part.disturbed[i] & Unanswered ? " sample " + std::to_string(i + 1)
                                                       : std::string(" warm-up"));
      }
    }
  return "a stamp";
}

// The figures the writer bounded, where there are any: its rate is a lower bound on the
// terminal's.
void boundLines(const RunFigures& f, std::vector<std::string>& lines) {
  std::vector<std::string> parts;
  for (const PartInfo& p : partTable())
    for (Method m : {Direct, Bios})
      if (partBound(f.run.parts[p.part][m]) == Bound::Writer)
        parts.push_back(std::string(p.title) + " " + shortName(m));
  if (parts.empty()) return;
  lines.push_back("kombalt: * bound by the writer (busy 85 % or more): the terminal took in at");
  lines.push_back("kombalt: least that fast:");
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string item = parts[i] + (i + 1 < parts.size() ? "," : "");
    if (lines.back().size() + 1 + item.size() > 80) lines.push_back("kombalt:  ");
    lines.back() += " " + item;
  }
}

// What the stamps waited for, where it was not the status answer all along.
void barrierLines(const RunFigures& f, std::vector<std::string>& lines) {
  const TerminalFacts& t = f.terminal;
  const char* request = t.barrier == Barrier::Cursor ? "cursor" : "status";
  if (!t.multiplexer.empty())
    lines.push_back("kombalt: inside " + t.multiplexer +
                    ": its answers are the multiplexer's; the terminal shows later");
  if (t.present && !t.probeAnswered)
    lines.push_back("kombalt: no answer to the start-up probe in 1 s: margins and widths unknown");
  if (t.barrier == Barrier::Cursor)
    lines.push_back("kombalt: no answer to the status request: timed at the cursor reports");
  if (t.barrier == Barrier::None)
    lines.push_back("kombalt: no answer to a status or cursor request: timed by write() alone");
  if (t.unanswered > 0) {
    lines.push_back("kombalt: " + unansweredPlace(f.run) + ": no " + request + " answer in 2 s;");
    lines.push_back(
        "kombalt: timed by write() from there on, kept apart from the answered samples");
  }
  if (t.present && !t.widthKnown)
    lines.push_back("kombalt: ambiguous glyph width unknown: drawn for either width, more bytes");
}

// Where a median is not sure, and how many repetitions would make it so: the interval narrows
// about as the square root of the samples grows.
void intervalLines(const RunFigures& f, std::vector<std::string>& lines) {
  int fewest = kMaxRepeat + 1;
  for (const PartInfo& p : partTable())
    for (Method m : {Direct, Bios}) {
      const PartFigures& part = f.run.parts[p.part][m];
      if (part.samples == 0) continue;
      const double interval = medianIntervalPercent(part);
      if (interval < 0) fewest = std::min(fewest, part.samples);
      if (interval <= kIntervalWarnPercent) continue;
      const double ratio = interval / kIntervalWarnPercent;
      const int needed = int(std::ceil(part.samples * ratio * ratio));
      char spread[32];
      snprintf(spread, sizeof spread, " \u00b1%.1f %%: ", interval);
      lines.push_back("kombalt: " + std::string(p.title) + " " + shortName(m) + spread +
                      (needed > kMaxRepeat
                           ? "not sure at " + std::to_string(kMaxRepeat) + " repetitions"
                           : "about " + std::to_string(needed) + " repetitions give \u00b110 %"));
    }
  if (fewest <= kMaxRepeat)
    lines.push_back("kombalt: " + std::to_string(fewest) +
                    (fewest == 1 ? " sample a part is" : " samples a part are") +
                    " too few for a 95 % interval; --min-time takes " +
                    std::to_string(kMinTimeRepetitions));
}

}  // namespace

std::vector<std::string> runSummary(const RunFigures& f) {
  std::vector<std::string> lines;
  char head[96];
  snprintf(head, sizeof head, "kombalt: %-*s%10s%9s%10s%9s", kTitleColumns, "median, interval",
           "DIRECT ms", "", "BIOS ms", "");
  lines.push_back("kombalt: times taken in: until the terminal answered after the last byte");
  lines.push_back(head);
  while (lines.back().back() == ' ') lines.back().pop_back();
  for (const PartInfo& p : partTable()) {
    lines.push_back(tableLine(f, p));
    while (lines.back().back() == ' ') lines.back().pop_back();
  }
  boundLines(f, lines);
  intervalLines(f, lines);
  disturbanceLines(f, lines);
  barrierLines(f, lines);
  return lines;
}

}  // namespace kombalt
