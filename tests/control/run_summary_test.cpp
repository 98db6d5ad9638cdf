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
  const std::vector<std::string> lines = runSummary(f);
  EXPECT_EQ(lines.at(1), "kombalt: paging                       -               2.5");
  EXPECT_EQ(
      linesWith(lines, "--repeat"),
      std::vector<std::string>{"kombalt: one sample a part has no spread; --repeat 5 measures it"})
      << joined(lines);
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
  f.terminal.barrier = Barrier::Cursor;
  EXPECT_EQ(runSummary(f).back(),
            "kombalt: no answer to the status request: timed at the cursor reports");
  f.terminal.barrier = Barrier::None;
  EXPECT_EQ(runSummary(f).back(),
            "kombalt: no answer to a status or cursor request: timed by write() alone");
}

}  // namespace
}  // namespace kombalt
