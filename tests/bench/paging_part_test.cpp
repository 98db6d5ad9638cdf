/*
 * Runs the paging part on a test machine and checks what it drew by arithmetic on labels and
 * entries. The test draws the test screen and sets the global methodSelection, and runPart then
 * does the whole part while the fixture's log notes the rows each redraw covered. Those rows come
 * in drawing order, first a preparatory screen, then a block for Direct and one for Bios, so a
 * label's place in the list follows from its number.
 */
#include "bench/paging_part.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bench/part_screen.h"
#include "bench/run_settings.h"
#include "bench_fixture.h"

namespace kombalt {
namespace {

using testing::BenchFixture;
using testing::numberedText;

// The title bar once method m is announced.
std::vector<testing::TitleText> titleBar(const Layout& l, Method m) {
  // Painted in order: the blank row first, then the texts over it; the method name alone has
  // attribute 74h.
  return {{0, 0, std::string(size_t(l.columns), ' '), 0x70},
          {0, 2, "Paging", 0x70},
          {0, 9, methodName(m), 0x74},
          {0, l.titleColumn, titleText, 0x70}};
}

struct PagingCase {
  int rows;
  int lastLabel;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of PagingCase.
void PrintTo(const PagingCase& c, std::ostream* os) {
  *os << c.rows << " rows";
}

TEST(Paging, ScreensPerPassAre255OverTheLastRow) {
  const std::pair<int16_t, int16_t> cases[] = {{24, 10}, {29, 8},  {49, 5},
                                               {64, 3},  {128, 1}, {254, 1}};
  for (const auto& [lastRow, screens] : cases)
    EXPECT_EQ(screensPerPass(lastRow), screens) << "lastRow " << lastRow;
}

class Paging : public ::testing::TestWithParam<PagingCase> {};

// Screen k of a pass shows entries k * lastRow to k * lastRow + lastRow - 2; the labels run on.
TEST_P(Paging, ShowsEveryScreenWithLabelsRunningOn) {
  const PagingCase& c = GetParam();
  BenchFixture f(c.rows, 80, numberedText(300));
  f.drawTestScreen();
  methodSelection = MethodSelection::Both;
  f.runPart(PagingPart);
  // On 25 rows: lastRow 24, 23 text lines and 10 screens a pass, and 60 passes give 60 x 10 x 23 =
  // 13800 labels.
  const int lastRow = c.rows - 1, lines = lastRow - 1, spp = screensPerPass(int16_t(lastRow));
  ASSERT_EQ(60 * spp * lines, c.lastLabel);
  std::vector<testing::RedrawLog::Entry> shown;
  for (const auto& e : f.log.rows)
    if (e.line.label >= 1) shown.push_back(e);
  ASSERT_EQ(shown.size(), size_t(lines + 2 * c.lastLabel));
  // The preparatory screen: label r beside entry r - 1.
  for (int r = 1; r <= lines; ++r) EXPECT_EQ(shown[r - 1].line.entry, r - 1) << r;
  for (int method = 0; method < 2; ++method) {
    SCOPED_TRACE(method == 0 ? "Direct" : "Bios");
    for (int label = 1; label <= c.lastLabel; ++label) {
      const auto& e = shown[size_t(lines + method * c.lastLabel + label - 1)];
      // Label 24 is screen 1, row 1, and so entry 24: entry 23 is passed over, as screens start
      // lastRow entries apart but show one fewer. On 25 rows label 231 begins the second pass,
      // back at entry 0.
      const int screen = (label - 1) / lines % spp, row = (label - 1) % lines + 1;
      ASSERT_EQ(e.line.label, label);
      ASSERT_EQ(e.row, row) << "label " << label;
      ASSERT_EQ(e.line.entry, screen * lastRow + row - 1) << "label " << label;
    }
  }
  uint32_t perPass = 0;
  for (int k = 0; k < spp; ++k)
    for (int r = 1; r <= lines; ++r)
      perPass += uint32_t(strlen(f.corpus.fullLine[k * lastRow + r - 1]));
  for (Method m : {Direct, Bios}) {
    EXPECT_EQ(f.run.parts[PagingPart][m].counts.chars, 60 * perPass);
    EXPECT_EQ(f.lines(PagingPart, m), uint32_t(c.lastLabel)) << "one line a row";
  }
  EXPECT_EQ(f.log.chosenItems, (std::vector<int>{3, 5, 6})) << "Paging, then each method";
  EXPECT_EQ(testing::titleFaults(f.t, titleBar(f.layout, Bios)), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, Paging,
                         ::testing::Values(PagingCase{25, 13800}, PagingCase{50, 14400},
                                           PagingCase{65, 11340}),
                         [](const auto& p) { return std::to_string(p.param.rows) + "rows"; });

TEST(Paging, OneMethodLeavesTheOtherAtZero) {
  for (MethodSelection s : {MethodSelection::BiosOnly, MethodSelection::VramOnly}) {
    BenchFixture f(25, 80, numberedText(300));
    f.drawTestScreen();
    methodSelection = s;
    f.runPart(PagingPart);
    const Method ran = s == MethodSelection::BiosOnly ? Bios : Direct;
    const Method idle = ran == Bios ? Direct : Bios;
    EXPECT_GT(f.run.parts[PagingPart][ran].counts.chars, 0u);
    EXPECT_EQ(f.run.parts[PagingPart][idle].counts.chars, 0u);
    EXPECT_EQ(f.run.parts[PagingPart][idle].samples, 0);
    EXPECT_EQ(f.log.chosenItems, (std::vector<int>{3, ran == Bios ? 6 : 5}));
    EXPECT_EQ(testing::titleFaults(f.t, titleBar(f.layout, ran)), "");
  }
  // The selection is global, so it is put back for the tests that follow.
  methodSelection = MethodSelection::Both;
}

}  // namespace
}  // namespace kombalt
