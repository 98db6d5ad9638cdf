// The summary of an unattended run: the table fits 80 columns, a wide spread and a single sample
// are said once each, disturbed samples are counted, and the barrier is named.
#include "control/run_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/part_table.h"
#include "bench/timed_part.h"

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

// Every part and method with six samples 2 % apart: the median 1009 us, its interval 1000 to
// 1020, within 1.1 %.
RunFigures steadyRun() {
  RunFigures f{};
  for (const PartInfo& p : partTable())
    for (Method m : {Direct, Bios}) setSamples(f, p.part, m, {1000, 1010, 1020, 1005, 1015, 1008});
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

TEST(RunSummary, ATableOfMediansAndTheirIntervalsInEightyColumns) {
  RunFigures f = steadyRun();
  // The median 110 ms, its interval 100 to 126 ms: 14.5 % wide on its upper side.
  setSamples(f, SideBySidePart, Bios, {100000, 104000, 108000, 112000, 116000, 126000});
  // The median 2.73 ms: its tenths printed, not whole milliseconds.
  setSamples(f, PagingPart, Direct, {2700, 2710, 2720, 2740, 2750, 2760});
  const std::vector<std::string> lines = runSummary(f);
  for (const std::string& l : lines) EXPECT_LE(l.size(), 80u) << l;
  EXPECT_EQ(lines.at(0),
            "kombalt: times taken in: until the terminal answered after the last byte");
  EXPECT_EQ(lines.at(1), "kombalt: median, interval     DIRECT ms            BIOS ms");
  EXPECT_EQ(lines.at(2),
            "kombalt: paging                     2.7 \u00b1  1.1 %       1.0 \u00b1  1.1 %");
  EXPECT_EQ(lines.at(5),
            "kombalt: side-by-side scroll        1.0 \u00b1  1.1 %     110.0 \u00b1 14.5 %");
  // Only the wide interval is warned of, with the repetitions that would narrow it (the
  // interval narrows as the square root of the count: 6 x 1.45^2 is 12.7).
  EXPECT_EQ(linesWith(lines, "repetitions"),
            std::vector<std::string>{"kombalt: side-by-side scroll BIOS \u00b114.5 %: about 13 "
                                     "repetitions give \u00b110 %"})
      << joined(lines);
  EXPECT_TRUE(linesWith(lines, "too few").empty()) << joined(lines);
  EXPECT_TRUE(linesWith(lines, "timed").empty()) << "the status barrier needs no word";
}

// Busy for 85 % of the time or more, in the median of the kept samples: the writer bounded the
// figure, which is marked and said to be a lower bound; below it, the terminal.
// The repetitions that would narrow an interval to 10 %: 100 is the most a run takes, so a part
// that needs exactly that many is told so, one that needs more is not sure within a run.
TEST(RunSummary, TheRepetitionsThatWouldDoUpToTheMostARunTakes) {
  RunFigures f = steadyRun();
  // The median 1000 us, its interval up to 1407 us: 40.7 %; 6 x 4.07^2 is 99.4.
  setSamples(f, FullScrollPart, Bios, {1000, 1000, 1000, 1000, 1000, 1407});
  // Up to 1420 us: 42.0 %; 6 x 4.2^2 is 105.8.
  setSamples(f, StackedPart, Bios, {1000, 1000, 1000, 1000, 1000, 1420});
  const std::vector<std::string> lines = runSummary(f);
  EXPECT_EQ(linesWith(lines, "repetitions"),
            (std::vector<std::string>{
                "kombalt: full-screen scroll BIOS \u00b140.7 %: about 100 repetitions give "
                "\u00b110 %",
                "kombalt: stacked scroll BIOS \u00b142.0 %: not sure at 100 repetitions"}))
      << joined(lines);
}

TEST(RunSummary, FiguresTheWriterBoundAreMarkedAndSaidToBeAtLeast) {
  RunFigures f = steadyRun();
  const auto busy = [&](Part p, Method m, std::initializer_list<int16_t> shares) {
    int i = 0;
    for (int16_t s : shares) f.run.parts[p][m].busy[i++] = s;
  };
  busy(FullScrollPart, Bios, {990, 970, 980, 960, 975, 985});
  busy(PagingPart, Bios, {860, 850, 870, 840, 855, 865});   // near the line: still the writer's
  busy(StackedPart, Bios, {840, 830, 845, 800, 849, 835});  // just under it: the terminal's
  busy(SideBySidePart, Bios, {990, 990, -1, -1, -1, -1});   // known for two: those decide
  EXPECT_EQ(partBound(f.run.parts[FullScrollPart][Bios]), Bound::Writer);
  EXPECT_EQ(partBound(f.run.parts[PagingPart][Bios]), Bound::Writer);
  EXPECT_EQ(partBound(f.run.parts[StackedPart][Bios]), Bound::Terminal);
  EXPECT_EQ(partBound(f.run.parts[SideBySidePart][Bios]), Bound::Writer);
  f.run.parts[SideBySidePart][Direct].busy[0] = -1;
  for (int i = 0; i < 6; ++i) f.run.parts[PagingPart][Direct].busy[i] = -1;
  EXPECT_EQ(partBound(f.run.parts[PagingPart][Direct]), Bound::Unknown);
  const std::vector<std::string> lines = runSummary(f);
  for (const std::string& l : lines) EXPECT_LE(l.size(), 80u) << l;
  EXPECT_EQ(lines.at(3),
            "kombalt: full-screen scroll         1.0 \u00b1  1.1 %       1.0*\u00b1  1.1 %");
  EXPECT_EQ(linesWith(lines, "*").size(), 4u) << joined(lines);
  // Paging DIRECT's bound is unknown: no mark, only BIOS's.
  const std::string paging = linesWith(lines, "kombalt: paging").at(0);
  EXPECT_EQ(std::count(paging.begin(), paging.end(), '*'), 1) << paging;
  const std::vector<std::string> said(lines.end() - 3, lines.end());
  EXPECT_EQ(said, (std::vector<std::string>{
                      "kombalt: * bound by the writer (busy 85 % or more): the terminal took in at",
                      "kombalt: least that fast: paging BIOS, full-screen scroll BIOS,",
                      "kombalt:   side-by-side scroll BIOS"}))
      << joined(lines);
}

// The interval of n samples' median by their order alone: n = 6 is the fewest with one (from
// the least to the most), larger counts take the j-th from each end.
TEST(RunSummary, TheIntervalOfAMedianByTheOrderOfItsSamples) {
  uint64_t sorted[100];
  for (int i = 0; i < 100; ++i) sorted[i] = uint64_t(i + 1);
  EXPECT_FALSE(medianInterval(sorted, 5).known);
  const struct {
    int n;
    uint64_t low, high;
  } cases[] = {{6, 1, 6}, {9, 2, 8}, {10, 2, 9}, {20, 6, 15}, {100, 40, 61}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const MedianInterval i = medianInterval(sorted, c.n);
    ASSERT_TRUE(i.known);
    EXPECT_EQ(i.low, c.low);
    EXPECT_EQ(i.high, c.high);
  }
}

TEST(RunSummary, TooFewSamplesHaveNoIntervalAndAMethodNotRunHasADash) {
  RunFigures f{};
  for (const PartInfo& p : partTable()) setSamples(f, p.part, Bios, {2500});
  std::vector<std::string> lines = runSummary(f);
  EXPECT_EQ(lines.at(2), "kombalt: paging                       -                2.5");
  EXPECT_EQ(linesWith(lines, "too few"),
            std::vector<std::string>{"kombalt: 1 sample a part is too few for a 95 % interval; "
                                     "--min-time takes 6"})
      << joined(lines);
  // /BIOS with five samples: the method that did not run is no run of one sample.
  for (const PartInfo& p : partTable()) setSamples(f, p.part, Bios, {2500, 2510, 2490, 2505, 2500});
  lines = runSummary(f);
  EXPECT_EQ(linesWith(lines, "too few"),
            std::vector<std::string>{"kombalt: 5 samples a part are too few for a 95 % interval; "
                                     "--min-time takes 6"})
      << joined(lines);
}

TEST(RunSummary, DisturbedSamplesAreCountedAndLeftOutOfTheMedian) {
  RunFigures f = steadyRun();
  setSamples(f, PagingPart, Direct, {1000, 90000, 1000, 1000, 1000, 1000, 1000},
             {Undisturbed, Resized});
  setSamples(f, FullScrollPart, Bios, {5000, 6000}, {Stopped, Resized | Stopped});
  const std::vector<std::string> lines = runSummary(f);
  EXPECT_EQ(lines.at(2),
            "kombalt: paging                     1.0 \u00b1  0.0 %       1.0 \u00b1  1.1 %")
      << "the resized sample is not in the median or its interval";
  EXPECT_EQ(linesWith(lines, "disturbed"),
            (std::vector<std::string>{
                "kombalt: 3 of 45 samples disturbed (resized, stopped): not in the medians",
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
  EXPECT_EQ(lines.at(4), "kombalt: stacked scroll             0.9                0.9");
  // Sample 1 of the full-screen scroll stands alone: the others were timed another way.
  EXPECT_EQ(lines.at(3), "kombalt: full-screen scroll         1.0 \u00b1  1.1 %       1.0");
  for (const std::string& l : lines) EXPECT_LE(l.size(), 80u) << l;
  // The same in the warm-up of the stacked scroll: its first sample is timed by write() already.
  setSamples(f, FullScrollPart, Bios, {1000, 1010, 1020, 1005, 1015});
  EXPECT_EQ(linesWith(runSummary(f), "answer in").at(0),
            "kombalt: stacked scroll DIRECT warm-up: no status answer in 2 s;");
}

TEST(RunSummary, ARunInsideAMultiplexerIsMarked) {
  RunFigures f = steadyRun();
  f.terminal.multiplexer = "tmux";
  EXPECT_EQ(
      linesWith(runSummary(f), "inside"),
      std::vector<std::string>{
          "kombalt: inside tmux: its answers are the multiplexer's; the terminal shows later"});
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
