#include "control/run_summary.h"

#include <cstdio>

#include "bench/part_table.h"
#include "bench/timed_part.h"

namespace kombalt {
namespace {

constexpr int kTitleWidth = 20;  // the longest part title, and a blank

std::string padded(const std::string& s, size_t width) {
  return s.size() < width ? s + std::string(width - s.size(), ' ') : s;
}

double spreadPercent(const PartSpread& s) {
  return s.median ? 100.0 * double(s.max - s.min) / double(s.median) : 0.0;
}

std::string tableLine(const RunFigures& f, const PartInfo& p) {
  std::string line = "kombalt: " + padded(p.title, kTitleWidth);
  for (Method m : {Direct, Bios}) {
    const PartFigures& part = f.run.parts[p.part][m];
    char text[48];
    const PartSpread s = partSpread(part);
    if (part.samples == 0)
      snprintf(text, sizeof text, "%10s%8s", "-", "");
    else if (part.samples == 1)
      snprintf(text, sizeof text, "%10.1f%8s", s.median / 1000.0, "");
    else
      snprintf(text, sizeof text, "%10.1f%6.1f %%", s.median / 1000.0, spreadPercent(s));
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

// What the stamps waited for, where it was not the status answer all along.
void barrierLines(const RunFigures& f, std::vector<std::string>& lines) {
  const TerminalReport& t = f.terminal;
  const char* request = t.barrier == Barrier::Cursor ? "cursor" : "status";
  if (t.present && !t.probeAnswered)
    lines.push_back("kombalt: no answer to the start-up probe in 1 s: margins and widths unknown");
  if (t.barrier == Barrier::Cursor)
    lines.push_back("kombalt: no answer to the status request: timed at the cursor reports");
  if (t.barrier == Barrier::None)
    lines.push_back("kombalt: no answer to a status or cursor request: timed by write() alone");
  if (t.unanswered > 0) {
    lines.push_back("kombalt: " + unansweredPlace(f.run) + ": no " + request +
                    " answer in 2 s;");
    lines.push_back("kombalt: timed by write() from there on, kept apart from the answered samples");
  }
  if (t.present && !t.widthKnown)
    lines.push_back("kombalt: ambiguous glyph width unknown: drawn for either width, more bytes");
}

void spreadLines(const RunFigures& f, std::vector<std::string>& lines) {
  bool single = false;
  for (const PartInfo& p : partTable())
    for (Method m : {Direct, Bios}) {
      const PartFigures& part = f.run.parts[p.part][m];
      single = single || part.samples == 1;
      const double spread = spreadPercent(partSpread(part));
      if (part.samples < 2 || spread <= kSpreadWarnPercent) continue;
      char text[96];
      snprintf(text, sizeof text, "kombalt: %s %s spread %.1f %% > %.0f %%: not a sure figure",
               p.title, shortName(m), spread, kSpreadWarnPercent);
      lines.push_back(text);
    }
  if (single) lines.push_back("kombalt: one sample a part has no spread; --repeat 5 measures it");
}

}  // namespace

std::vector<std::string> runSummary(const RunFigures& f) {
  std::vector<std::string> lines;
  char head[96];
  snprintf(head, sizeof head, "kombalt: %-*s%10s%8s%10s%8s", kTitleWidth, "median, spread",
           "DIRECT ms", "", "BIOS ms", "");
  lines.push_back(head);
  while (lines.back().back() == ' ') lines.back().pop_back();
  for (const PartInfo& p : partTable()) {
    lines.push_back(tableLine(f, p));
    while (lines.back().back() == ' ') lines.back().pop_back();
  }
  spreadLines(f, lines);
  disturbanceLines(f, lines);
  barrierLines(f, lines);
  return lines;
}

}  // namespace kombalt
