/*
 * Checks two things a run settles before it draws: the screen layout worked out from the column
 * count and last row, and the list of methods a selection stands for, Direct before Bios.
 */
#include "bench/driver.h"

#include <gtest/gtest.h>

#include "bench/bench_run.h"
#include "bench_fixture.h"

namespace kombalt {
namespace {

TEST(Layout, ValuesForTheScreenSizes) {
  struct Case {
    int16_t columns, lastRow;
    Layout expected;
  };
  // In each case the lower pane's title is one row below the upper pane's bottom, and title plus
  // height equals the last row: 12 + 12 = 24, 48 + 45 = 93. An odd width halves downwards, so 81
  // columns split at 40.
  const Case cases[] = {
      {80, 24, {80, 24, 23, 11, 12, 12, 40, 4, 19, 23}},
      {81, 24, {81, 24, 23, 11, 12, 12, 40, 4, 19, 23}},
      {80, 92, {80, 92, 91, 45, 46, 46, 40, 4, 19, 23}},
      {80, 93, {80, 93, 92, 47, 48, 45, 40, 4, 19, 23}},
      {132, 42, {132, 42, 41, 20, 21, 21, 66, 4, 45, 49}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.lastRow + 1));
    const Layout l = layoutFor(c.columns, c.lastRow);
    const Layout& e = c.expected;
    EXPECT_EQ(l.textBottom, e.textBottom);
    EXPECT_EQ(l.upperPaneBottom, e.upperPaneBottom);
    EXPECT_EQ(l.lowerPaneTitle, e.lowerPaneTitle);
    EXPECT_EQ(l.lowerPaneHeight, e.lowerPaneHeight);
    EXPECT_EQ(l.splitColumn, e.splitColumn);
    EXPECT_EQ(l.boxTop, e.boxTop);
    EXPECT_EQ(l.boxLeft, e.boxLeft);
    EXPECT_EQ(l.titleColumn, e.titleColumn);
  }
}

TEST(MethodLoop, TheSelectionGivesTheMethodsInOrder) {
  EXPECT_EQ(methodsToRun(MethodSelection::Both).count, 2);
  EXPECT_EQ(methodsToRun(MethodSelection::Both).methods[0], Direct);
  EXPECT_EQ(methodsToRun(MethodSelection::Both).methods[1], Bios);
  // A single method stands at index 0, whichever it is.
  EXPECT_EQ(methodsToRun(MethodSelection::VramOnly).count, 1);
  EXPECT_EQ(methodsToRun(MethodSelection::VramOnly).methods[0], Direct);
  EXPECT_EQ(methodsToRun(MethodSelection::BiosOnly).count, 1);
  EXPECT_EQ(methodsToRun(MethodSelection::BiosOnly).methods[0], Bios);
}

}  // namespace
}  // namespace kombalt
