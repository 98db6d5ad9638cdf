// The pending cells of a row drawn as text, one character a column ('x' marked, '.' not), so a
// failure shows the row: runs across the 64-column words, holes filled or kept.
#include "terminal/pending_cells.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kombalt {
namespace {

using terminal::PendingCells;

// Marks row 0 one cell at a time with equal first and last columns, so a longer run in the result
// can only come from neighbouring marks being joined.
void markPattern(PendingCells& p, const std::string& row) {
  for (size_t c = 0; c < row.size(); ++c)
    if (row[c] == 'x') p.mark(0, int(c), int(c));
}

// Draws each run with both ends included. A run wrongly split between columns 63 and 64 would
// still cover the same cells, so the cell before a touching run turns into '!' and the comparison
// fails. This relies on the left run being drawn first.
std::string runsAsText(const PendingCells& p, int columns, int r = 0) {
  std::string row(size_t(columns), '.');
  p.forEachRun(r, [&](int lo, int hi) {
    for (int c = lo; c <= hi; ++c) row[size_t(c)] = 'x';
    if (lo > 0 && row[size_t(lo - 1)] == 'x') row[size_t(lo - 1)] = '!';  // two runs touching
  });
  return row;
}

// The length of marked sets the number of columns, so filled must be equally long.
struct HoleCase {
  const char* name;
  std::string marked, filled;
};

void PrintTo(const HoleCase& c, std::ostream* os) {
  *os << c.name << ": " << c.marked;
}

class Holes : public ::testing::TestWithParam<HoleCase> {};

// Holes of one or two cells are joined, three or more kept, within a word and across one.
TEST_P(Holes, OneOrTwoCellsAreFilledAndLongerOnesKept) {
  const HoleCase& c = GetParam();
  const int columns = int(c.marked.size());
  PendingCells p(1, columns);
  markPattern(p, c.marked);
  // Checked before filling, so a fault in marking isn't taken for one in filling.
  EXPECT_EQ(runsAsText(p, columns), c.marked) << "the runs as marked";
  p.fillSmallHoles(0);
  EXPECT_EQ(runsAsText(p, columns), c.filled);
}

// The text must fit within the width, or the row grows past it: at(62, "x.x", 130) marks 62 and
// 64, leaving the hole at 63, the first word's last column.
std::string at(int column, const std::string& text, int width) {
  std::string row(size_t(width), '.');
  row.replace(size_t(column), text.size(), text);
  return row;
}

// In the three-cell case the marks are at 61 and 65, so the kept hole has two cells in the first
// word and one in the second.
INSTANTIATE_TEST_SUITE_P(
    Rows, Holes,
    ::testing::Values(HoleCase{"oneAndTwo", "x.x..x...x", "xxxxxx...x"},
                      HoleCase{"edges", ".x..x", ".xxxx"},
                      HoleCase{"acrossTheFirstWord", at(62, "x.x", 130), at(62, "xxx", 130)},
                      HoleCase{"twoAcrossTheFirstWord", at(61, "x..x", 130), at(61, "xxxx", 130)},
                      HoleCase{"threeAcrossTheFirstWord", at(61, "x...x", 130),
                               at(61, "x...x", 130)},
                      HoleCase{"runOverTwoWords", at(60, std::string(70, 'x'), 130),
                               at(60, std::string(70, 'x'), 130)},
                      HoleCase{"lastColumns", at(250, "x.x.x", 255), at(250, "xxxxx", 255)},
                      HoleCase{"lastOfAWholeWord", at(125, "x..x", 128), at(125, "xxxx", 128)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PendingCells, DifferencesAreMarkedCellByCellAndClearedWithTheirRows) {
  constexpr int kColumns = 100;
  std::vector<Cell> was(kColumns, 0x0720), now = was;
  std::string expected(kColumns, '.');
  // A lone cell, a run of three, a pair across the word boundary and the last column.
  for (int c : {3, 15, 16, 17, 63, 64, 99}) now[size_t(c)] = 0x1F41, expected[size_t(c)] = 'x';
  PendingCells p(3, kColumns);
  EXPECT_TRUE(p.markDifferences(2, now.data(), was.data(), 0, kColumns - 1));
  EXPECT_FALSE(p.markDifferences(1, was.data(), was.data(), 0, kColumns - 1));
  // Row 1 was compared too but had no differences, so it must not be listed.
  EXPECT_EQ(p.rows(), std::vector<int>{2});
  EXPECT_EQ(runsAsText(p, kColumns, 2), expected);
  EXPECT_EQ(runsAsText(p, kColumns, 1), std::string(kColumns, '.'));
  p.clear();
  EXPECT_TRUE(p.empty());
  // Row 2 is read again because empty() alone would not show marks left behind in its words.
  EXPECT_EQ(runsAsText(p, kColumns, 2), std::string(kColumns, '.'));
}

}  // namespace
}  // namespace kombalt
