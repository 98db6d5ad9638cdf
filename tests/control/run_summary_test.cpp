// The summary of an unattended run: the table fits 80 columns, a wide spread and a single sample
// are said once each, disturbed samples are counted, and the barrier is named.
#include "control/run_summary.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "bench/part_table.h"

namespace kombalt {
namespace {

void setSamples(RunFigures& f, Part part, Method m, std::initializer_list<uint64_t> micros,
                std::initializer_list<uint8_t> disturbed = {}) {
  PartFigures& p = f.run.parts[part][m];
  p = PartFigures{};
  p.counts.lines = 100;
  for (uint64_t v : micros) p.micros[p.samples++] = v;
  int i = 0;
  for (uint8_t d : disturbed) p.disturbed[i++] = d;
}

// Every part and method with five samples 2 % apart.
RunFigures steadyRun() {
  RunFigures f{};
  for (const PartInfo& p : partTable())
    for (Method m : {Direct, Bios}) setSamples(f, p.part, m, {1000, 1010, 1020, 1005, 1015});
  return f;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& s) {
  std::vector<std::string> found;
  for (const std::string& l : lines)
    if (l.find(s) != std::string::npos) found.push_back(l);
  return found;
}

TEST(RunSummary, ATableOfMediansAndSpreadsInEightyColumns) {
  RunFigures f = steadyRun();
  setSamples(f, SideBySidePart, Bios, {100000, 120000, 200000, 110000, 130000});
  const std::vector<std::string> lines = runSummary(f);
  for (const std::string& l : lines) EXPECT_LE(l.size(), 80u) << l;
  EXPECT_EQ(lines.at(0), "kombalt: median, spread       DIRECT ms           BIOS ms");
  EXPECT_EQ(lines.at(1), "kombalt: paging                     1.0   2.0 %       1.0   2.0 %");
  EXPECT_EQ(lines.at(4), "kombalt: side-by-side scroll        1.0   2.0 %     120.0  83.3 %");
  // Only the wide spread is warned of, and no run of one sample is spoken of.
  EXPECT_EQ(linesWith(lines, "not a sure figure"),
            std::vector<std::string>{
                "kombalt: side-by-side scroll BIOS spread 83.3 % > 10 %: not a sure figure"})
      << joined(lines);
  EXPECT_TRUE(linesWith(lines, "--repeat").empty()) << joined(lines);
  EXPECT_TRUE(linesWith(lines, "timed").empty()) << "the status barrier needs no word";
}

TEST(RunSummary, OneSampleHasNoSpreadAndAMethodNotRunHasADash) {
  RunFigures f{};
  for (const PartInfo& p : partTable()) setSamples(f, p.part, Bios, {2500});
  std::vector<std::string> lines = runSummary(f);
  EXPECT_EQ(lines.at(1), "kombalt: paging                       -               2.5");
  EXPECT_EQ(
      linesWith(lines, "--repeat"),
      std::vector<std::string>{"kombalt: one sample a part has no spread; --repeat 5 measures it"})
      << joined(lines);
  // /BIOS with five samples: the method that did not run is no run of one sample.
  for (const PartInfo& p : partTable()) setSamples(f, p.part, Bios, {2500, 2510, 2490, 2505, 2500});
  lines = runSummary(f);
  EXPECT_TRUE(linesWith(lines, "--repeat").empty()) << joined(lines);
}

TEST(RunSummary, DisturbedSamplesAreCountedAndLeftOutOfTheMedian) {
  RunFigures f = steadyRun();
  setSamples(f, PagingPart, Direct, {1000, 90000, 1000}, {Undisturbed, Resized, Undisturbed});
  setSamples(f, FullScrollPart, Bios, {5000, 6000}, {Stopped, Resized | Stopped});
  const std::vector<std::string> lines = runSummary(f);
  EXPECT_EQ(lines.at(1), "kombalt: paging                     1.0   0.0 %       1.0   2.0 %")
      << "the resized sample is not in the median or the spread";
  EXPECT_EQ(linesWith(lines, "disturbed"),
            (std::vector<std::string>{
                "kombalt: 3 of 35 samples disturbed (resized, stopped): not in the medians",
                "kombalt: full-screen scroll BIOS: every sample disturbed, its median has them"}))
      << joined(lines);
  for (const std::string& l : lines) EXPECT_LE(l.size(), 80u) << l;
}

TEST(RunSummary, NamesTheBarrierWhereItWasNotTheStatusRequest) {
  RunFigures f = steadyRun();
  f.terminal.present = f.terminal.probeAnswered = f.terminal.widthKnown = true;
  f.terminal.barrier = Barrier::Cursor;
  EXPECT_EQ(runSummary(f).back(),
            "kombalt: no answer to the status request: timed at the cursor reports");
  f.terminal.barrier = Barrier::None;
  EXPECT_EQ(runSummary(f).back(),
            "kombalt: no answer to a status or cursor request: timed by write() alone");
}

// A terminal that stopped answering in the middle of the run: the summary names the stamp and
// what timed the rest, not a barrier the run never had.
TEST(RunSummary, NamesTheStampThatWentUnansweredAndWhatTimedTheRest) {
  RunFigures f = steadyRun();
  f.terminal.present = f.terminal.probeAnswered = f.terminal.widthKnown = true;
  f.terminal.unanswered = 1;
  setSamples(f, FullScrollPart, Bios, {1000, 1010, 1020, 1005, 1015},
             {Undisturbed, Unanswered, TimedByWrite, TimedByWrite, TimedByWrite});
  for (Part p : {StackedPart, SideBySidePart})
    for (Method m : {Direct, Bios})
      setSamples(f, p, m, {900, 910, 920, 905, 915},
                 {TimedByWrite, TimedByWrite, TimedByWrite, TimedByWrite, TimedByWrite});
  const std::vector<std::string> lines = runSummary(f);
  EXPECT_EQ(linesWith(lines, "answer in"),
            std::vector<std::string>{
                "kombalt: full-screen scroll BIOS sample 2: no status answer in 2 s;"})
      << joined(lines);
  EXPECT_EQ(linesWith(lines, "timed by write"),
            std::vector<std::string>{
                "kombalt: timed by write() from there on, kept apart from the answered samples"})
      << joined(lines);
  EXPECT_TRUE(linesWith(lines, "disturbed").empty()) << "write() timing is no disturbance";
  EXPECT_EQ(lines.at(3), "kombalt: stacked scroll             0.9   2.2 %       0.9   2.2 %");
  // Sample 1 of the full-screen scroll stands alone: the others were timed another way.
  EXPECT_EQ(lines.at(2), "kombalt: full-screen scroll         1.0   2.0 %       1.0   0.0 %");
  for (const std::string& l : lines) EXPECT_LE(l.size(), 80u) << l;
  // The same in the warm-up of the stacked scroll: its first sample is timed by write() already.
  setSamples(f, FullScrollPart, Bios, {1000, 1010, 1020, 1005, 1015});
  EXPECT_EQ(linesWith(runSummary(f), "answer in").at(0),
            "kombalt: stacked scroll DIRECT warm-up: no status answer in 2 s;");
}

TEST(RunSummary, SaysWhatTheProbeLeftUnknown) {
  RunFigures f = steadyRun();
  f.terminal.present = true;
  const std::vector<std::string> lines = runSummary(f);
  EXPECT_EQ(linesWith(lines, "unknown"),
            (std::vector<std::string>{
                "kombalt: no answer to the start-up probe in 1 s: margins and widths unknown",
                "kombalt: ambiguous glyph width unknown: drawn for either width, more bytes"}))
      << joined(lines);
}

}  // namespace
}  // namespace kombalt
