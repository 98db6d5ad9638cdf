#include "bench/full_scroll_part.h"

#include <gtest/gtest.h>

#include "bench/part_screen.h"
#include "bench/run_settings.h"
#include "bench_fixture.h"

namespace kombalt {
namespace {

using testing::BenchFixture;
using testing::numberedText;
using testing::shownText;

// The top label of every screen of one pass on 25 rows, from its start screen on: 233 steps up
// and 232 down; at the turn the top row goes from label 234 to 232, and the pass ends with labels
// 1 to 23 on the screen again.
void expectPassTops(const std::vector<int>& tops, size_t start) {
  ASSERT_GE(tops.size(), start + 466);
  EXPECT_EQ(tops[start], 1) << "the start screen";
  for (int k = 1; k <= 233; ++k) ASSERT_EQ(tops[start + k], 1 + k) << "step up " << k;
  EXPECT_EQ(tops[start + 234], 232) << "label 233 is never shown";
  for (int k = 235; k <= 465; ++k) ASSERT_EQ(tops[start + k], 466 - k) << "step down " << k;
}

// The title bar once method m is announced.
std::vector<testing::TitleText> titleBar(const Layout& l, Method m) {
  return {{0, 0, std::string(size_t(l.columns), ' '), 0x70},
          {0, 2, "Scroll", 0x70},
          {0, 9, methodName(m), 0x74},
          {0, l.titleColumn, titleText, 0x70}};
}

// Label 233 is never shown: for the 22 steps until the gap it leaves scrolls off, the labels
// skip one.
TEST(FullScroll, StepsAndLabelsOfBothMethods) {
  BenchFixture f(25, 80, numberedText(300));
  f.drawTestScreen();
  methodSelection = MethodSelection::Both;
  f.runPart(FullScrollPart);
  EXPECT_EQ(f.lines(FullScrollPart, Direct), 465u);
  EXPECT_EQ(f.lines(FullScrollPart, Bios), 465u);
  EXPECT_EQ(f.log.breaks, 2 * 22) << "labels out of step, beyond the gap at the turn";
  // The preparatory screen, then per method its start screen and one top label a step.
  ASSERT_EQ(f.log.topLabels.size(), 1 + 2 * (1 + 465u));
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(m == 0 ? "Direct" : "Bios");
    expectPassTops(f.log.topLabels, 1 + size_t(m) * 466);
  }
  // The preparatory screen shows label r beside entry r; every later one label n beside entry
  // n - 1.
  ASSERT_GT(f.log.rows.size(), 25u);
  for (int r = 1; r <= 23; ++r) {
    EXPECT_EQ(f.log.rows[size_t(r)].row, r);
    EXPECT_EQ(f.log.rows[size_t(r)].line.label, r);
    EXPECT_EQ(f.log.rows[size_t(r)].line.entry, r) << "the preparatory screen, row " << r;
  }
  for (size_t k = 25; k < f.log.rows.size(); ++k) {
    const auto& e = f.log.rows[k];
    if (e.line.label >= 1) {
      ASSERT_EQ(e.line.entry, e.line.label - 1) << "row " << e.row;
    }
  }
  EXPECT_EQ(f.log.chosenItems, (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(testing::titleFaults(f.t, titleBar(f.layout, Bios)), "");
  // Both methods end on the same screen, the VRAM and what is shown alike.
  EXPECT_EQ(f.t.display->shown, f.t.m.vram);
}

// Direct and Bios show the same screen, cell for cell and colour for colour, after every step.
TEST(FullScroll, BothMethodsShowTheSameScreenAfterEveryStep) {
  std::vector<std::vector<Cell>> screens[2];
  for (Method m : {Direct, Bios}) {
    BenchFixture f(25, 80, numberedText(300));
    f.drawTestScreen();
    methodSelection = m == Direct ? MethodSelection::VramOnly : MethodSelection::BiosOnly;
    testing::Checkpoints points(f.t, {0});
    f.t.m.displays.push_back(&points);
    f.runPart(FullScrollPart);
    f.t.m.displays.pop_back();
    methodSelection = MethodSelection::Both;
    EXPECT_EQ(testing::titleFaults(f.t, titleBar(f.layout, m)), "");
    EXPECT_EQ(points.unshown, 0) << "a step ended before its redraw";
    screens[m] = points.screens;
  }
  ASSERT_EQ(screens[Direct].size(), 465u);
  ASSERT_EQ(screens[Bios].size(), 465u);
  for (size_t i = 0; i < 465; ++i) ASSERT_EQ(screens[Direct][i], screens[Bios][i]) << "step " << i;
  // The row a scroll opens is blank in 1Fh behind the new line.
  EXPECT_EQ(screens[Direct][0][23 * 80 + 79], Cell(0x1F20));
}

TEST(FullScroll, BiosOnlyLeavesDirectAtZero) {
  BenchFixture f(25, 80, numberedText(300));
  methodSelection = MethodSelection::BiosOnly;
  f.runPart(FullScrollPart);
  methodSelection = MethodSelection::Both;
  EXPECT_EQ(f.lines(FullScrollPart, Direct), 0u);
  EXPECT_EQ(f.run.parts[FullScrollPart][Direct].samples, 0);
  EXPECT_EQ(f.lines(FullScrollPart, Bios), 465u);
  EXPECT_EQ(f.log.chosenItems, (std::vector<int>{4, 6}));
}

// With repeats, one warm-up run that is not counted, then each repetition from its start screen:
// every run of both methods shows the same screens.
TEST(FullScroll, RepeatsRunAWarmUpAndThenEachRepetitionFromItsStartScreen) {
  int redraws[2] = {};
  for (int repeat : {1, 3}) {
    SCOPED_TRACE(repeat);
    BenchFixture f(25, 80, numberedText(300));
    f.settings.repeat = repeat;
    f.runPart(FullScrollPart);
    redraws[repeat == 3] = f.log.redraws;
    const int runs = repeat == 1 ? 1 : repeat + 1;
    for (Method m : {Direct, Bios}) {
      EXPECT_EQ(f.run.parts[FullScrollPart][m].samples, repeat);
      EXPECT_EQ(f.lines(FullScrollPart, m), 465u) << "one repetition's lines";
    }
    ASSERT_EQ(f.log.topLabels.size(), 1 + 2 * size_t(runs) * 466);
    for (int k = 0; k < 2 * runs; ++k) {
      SCOPED_TRACE("run " + std::to_string(k));
      expectPassTops(f.log.topLabels, 1 + size_t(k) * 466);
    }
  }
  // 465 step redraws and a start screen for the warm-up and each further repetition.
  EXPECT_EQ(redraws[1] - redraws[0], 2 * 3 * (465 + 1));
}

// With repeats the title bar's right end counts the repetitions; without, it stays blank; under
// --min-time, whose count is not known in advance, it shows the number alone (here up to 100:
// this clock stands still, so the repetitions never add up to the time).
TEST(FullScroll, TheTitleBarCountsTheRepetitions) {
  const struct {
    int repeat, minTimeMs;
    const char* rightEnd;
  } cases[] = {{1, 0, "       "}, {3, 0, "    3/3"}, {12, 0, "  12/12"}, {1, 1, "    100"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repeat);
    BenchFixture f(25, 80, numberedText(300));
    f.drawTestScreen();
    f.settings.repeat = c.repeat;
    f.settings.minTimeMs = c.minTimeMs;
    f.runPart(FullScrollPart);
    EXPECT_EQ(shownText(f.t, 0, 72, 7), c.rightEnd);
    for (int col = 72; col < 80; ++col) EXPECT_EQ(int(f.t.shownAttr(0, col)), 0x70) << col;
  }
}

// With repetitions, each one's number is drawn after its last step and inside its timing: the
// full-screen scroll ends on its start screen, so the counter is what makes its last screen
// differ from its first, and nothing else does.
TEST(FullScroll, EachRepetitionEndsOnAScreenOtherThanItsFirst) {
  BenchFixture f(25, 80, numberedText(300));
  testing::StampClock clock;
  std::vector<std::vector<std::string>> screens;  // at each stamp: the title row, the rest
  clock.atRead = [&](int, uint64_t&) {
    std::string rest;
    for (int r = 1; r < 25; ++r) rest += shownText(f.t, r, 0, 80);
    screens.push_back({shownText(f.t, 0, 0, 80), rest});
  };
  f.t.m.clock = &clock;
  f.drawTestScreen();
  f.settings.repeat = 3;
  f.runPart(FullScrollPart);
  ASSERT_EQ(screens.size(), 2u * 2 * 4) << "a warm-up and three repetitions, two stamps each";
  for (int m = 0; m < 2; ++m)
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE("method " + std::to_string(m) + ", repetition " + std::to_string(k));
      const auto& first = screens[size_t(8 * m + 2 * k)];
      const auto& last = screens[size_t(8 * m + 2 * k + 1)];
      EXPECT_NE(first[0], last[0]) << "the title bar's counter";
      EXPECT_EQ(first[1], last[1]) << "the text area ends as it began";
      EXPECT_EQ(last[0].substr(75, 4), " " + std::to_string(k) + "/3");
    }
}

}  // namespace
}  // namespace kombalt
