#include "bench/full_scroll_test.h"

#include <gtest/gtest.h>

#include "bench/run_settings.h"
#include "bench_fixture.h"

namespace kombalt {
namespace {

using testing::BenchFixture;
using testing::numberedText;

// 25 rows: 233 steps up and 232 down a method; at the turn the top row goes from label 234 to
// 232, and a pass ends with labels 1 to 23 on the screen again. Label 233 is never shown: for
// the 22 steps until the gap it leaves scrolls off, the labels skip one.
TEST(FullScroll, StepsAndLabelsOfBothMethods) {
  BenchFixture f(25, 80, numberedText(300));
  methodSelection = MethodSelection::Both;
  runFullScrollTest(f.run, f.corpus, f.layout);
  EXPECT_EQ(f.run.lineCount[Direct], 465u);
  EXPECT_EQ(f.run.lineCount[Bios], 465u);
  EXPECT_EQ(f.log.breaks, 2 * 22) << "labels out of step, beyond the gap at the turn";
  // The preparatory screen, then per method its start screen and one top label a step.
  const std::vector<int>& tops = f.log.topLabels;
  ASSERT_EQ(tops.size(), 1 + 2 * (1 + 465u));
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(m == 0 ? "Direct" : "Bios");
    const size_t start = 1 + size_t(m) * 466;
    EXPECT_EQ(tops[start], 1);
    for (int k = 1; k <= 233; ++k) ASSERT_EQ(tops[start + k], 1 + k) << "step up " << k;
    EXPECT_EQ(tops[start + 233], 234);
    EXPECT_EQ(tops[start + 234], 232) << "label 233 is never shown";
    EXPECT_EQ(tops[start + 465], 1);
  }
  // Label n stands beside entry n - 1, except on the preparatory screen (label 1, entry 1).
  ASSERT_FALSE(f.log.rows.empty());
  for (size_t k = 25; k < f.log.rows.size(); ++k) {
    const auto& e = f.log.rows[k];
    if (e.line.label >= 1) {
      ASSERT_EQ(e.line.entry, e.line.label - 1) << "row " << e.row;
    }
  }
  EXPECT_EQ(f.log.chosenItems, (std::vector<int>{4, 5, 6}));
  // Both methods end on the same screen, the VRAM and what is shown alike.
  EXPECT_EQ(f.t.display->shown, f.t.m.vram);
}

TEST(FullScroll, BiosOnlyLeavesDirectAtZero) {
  BenchFixture f(25, 80, numberedText(300));
  methodSelection = MethodSelection::BiosOnly;
  runFullScrollTest(f.run, f.corpus, f.layout);
  methodSelection = MethodSelection::Both;
  EXPECT_EQ(f.run.lineCount[Direct], 0u);
  EXPECT_EQ(f.run.scrollMicros[Direct], 0u);
  EXPECT_EQ(f.run.lineCount[Bios], 465u);
  EXPECT_EQ(f.log.chosenItems, (std::vector<int>{4, 6}));
}

}  // namespace
}  // namespace kombalt

namespace kombalt {
namespace {

// With repeats, one warm-up run that is not counted, then each repetition from its start screen.
TEST(FullScroll, RepeatsRunAWarmUpAndThenEachRepetitionFromItsStartScreen) {
  int redraws[2] = {};
  for (int repeat : {1, 3}) {
    testing::BenchFixture f(25, 80, testing::numberedText(300));
    methodSelection = MethodSelection::BiosOnly;
    repeatCount = repeat;
    runFullScrollTest(f.run, f.corpus, f.layout);
    repeatCount = 1;
    methodSelection = MethodSelection::Both;
    redraws[repeat == 3] = f.log.redraws;
    EXPECT_EQ(f.run.parts[FullScrollPart][Bios].samples, repeat);
    EXPECT_EQ(f.run.parts[FullScrollPart][Bios].lines, 465u) << "one repetition's lines";
    EXPECT_EQ(f.run.lineCount[Bios], 465u);
  }
  // 465 step redraws and a start screen for the warm-up and each further repetition.
  EXPECT_EQ(redraws[1] - redraws[0], 3 * (465 + 1));
}

}  // namespace
}  // namespace kombalt
