/*
 * Follows benchmark figures from counts and times to the result box on the screen. sumParts turns
 * the parts' figures into totals, scoreRun turns the totals into rates and points, and valueLine
 * lays out a pair of values; these are tested without a screen. The ResultBox tests go through
 * showResults on a 25 x 80 memory screen, where the box's left edge is column 19. They queue a key
 * before the call, because showResults takes one and returns it.
 */
#include "bench/results.h"

#include <gtest/gtest.h>

#include "bench_fixture.h"
#include "screen/bios_text.h"

namespace kombalt {
namespace {

using testing::BenchFixture;
using testing::numberedText;
using testing::shownText;
using testing::sjis;

// One count and time, used for lines under Bios and for characters under Direct, so both rate
// formulas meet the same edge cases. The rate is count x 1000000 / micros, truncated: 3000 x
// 1000000 / 3025000 = 991.7 gives 991.
struct ScoreCase {
  const char* name;
  uint32_t count;
  uint64_t micros;
  uint64_t rate;
};

TEST(Score, RatesAreCountsPerSecondIn64Bits) {
  // 4295 x 1000000 = 4,295,000,000 is just past 2^32 = 4,294,967,296. A 32-bit product would wrap
  // to 32,704 and give a rate of 32 instead of 4,295,000. A time of 0 must give rate 0 even with a
  // count of 500, not the 500,000,000 of a division by 1.
  const ScoreCase cases[] = {
      {"3000 lines in 3025 ms", 3000, 3025000, 991},
      {"no time at all counts nothing", 500, 0, 0},
      {"count x 1000000 past 2^32", 4295, 1000, 4295000},
      {"eight digits", 13800, 1000, 13800000},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    BenchRun run{};
    run.lineCount[Bios] = c.count;
    run.scrollMicros[Bios] = c.micros;
    run.charCount[Direct] = c.count;
    run.charMicros[Direct] = c.micros;
    const BenchResult r = scoreRun(run);
    EXPECT_EQ(r.lineRate[Bios], c.rate);
    EXPECT_EQ(r.charRate[Direct], c.rate);
    EXPECT_EQ(r.lineRate[Direct], 0u) << "a method that did not run";
    // Direct's scroll time was left at 0, and scoreRun writes 1 into the caller's run. Code that
    // reads the times after scoring sees that 1.
    EXPECT_EQ(run.scrollMicros[Direct], 1u) << "the guard changes the run itself";
  }
}

TEST(Score, PointsAreTheProductOverTwentyThousand) {
  BenchRun run{};
  run.charCount[Direct] = 500000, run.charMicros[Direct] = 1000000;
  run.lineCount[Direct] = 2000, run.scrollMicros[Direct] = 1000000;
  run.charCount[Bios] = 20000, run.charMicros[Bios] = 1000000;
  run.lineCount[Bios] = 999, run.scrollMicros[Bios] = 1000000;
  const BenchResult r = scoreRun(run);
  // 500,000 characters x 2,000 lines a second / 20,000 = 50,000. Bios has 20,000 characters a
  // second, so its points equal its line rate.
  EXPECT_EQ(r.points[Direct], 50000u);
  EXPECT_EQ(r.points[Bios], 999u);
  // 30,001 characters and 1 line a second: 1.5 points, truncated.
  run.charCount[Bios] = 30001, run.lineCount[Bios] = 1;
  // The run is scored again with the Bios times still at one second, so the new counts are the
  // rates.
  EXPECT_EQ(scoreRun(run).points[Bios], 1u);
  // A product past 2^32: 3,000,000 characters and 20,000 lines a second.
  run.charCount[Direct] = 3000000, run.charMicros[Direct] = 1000000;
  run.lineCount[Direct] = 20000, run.scrollMicros[Direct] = 1000000;
  // The product is 6 x 10^10, so it needs 64 bits before the division, although the points
  // themselves fit in 32.
  EXPECT_EQ(scoreRun(run).points[Direct], 3000000u);
}

// The totals come from the parts as the part table says: characters and their time from Paging
// alone, lines and their time (the medians) from the three scroll parts.
TEST(Score, TheTotalsSumThePartsTheTableCounts) {
  // Paging gets a row count of 13800 as well as its characters, so a sum that took in its rows
  // would show up in lineCount. The scroll times differ (1, 2 and 3 seconds), so a part left out
  // or counted twice changes the total of 6 seconds.
  BenchRun run{};
  testing::setFigures(run, PagingPart, Direct, {13800, 500000}, 2000000);
  testing::setFigures(run, FullScrollPart, Direct, {465, 0}, 1000000);
  testing::setFigures(run, StackedPart, Direct, {1960, 0}, 2000000);
  testing::setFigures(run, SideBySidePart, Direct, {1864, 0}, 3000000);
  sumParts(run);
  EXPECT_EQ(run.charCount[Direct], 500000u);
  EXPECT_EQ(run.charMicros[Direct], 2000000u);
  EXPECT_EQ(run.lineCount[Direct], 465u + 1960u + 1864u) << "Paging's rows are no scroll lines";
  EXPECT_EQ(run.scrollMicros[Direct], 6000000u);
  EXPECT_EQ(run.lineCount[Bios], 0u);
  EXPECT_EQ(scoreRun(run).lineRate[Direct], 4289u * 1000000 / 6000000);
}

struct LineCase {
  const char* name;
  ValueKind kind;
  uint64_t direct, bios;
  const char* text;  // UTF-8
  int column;        // from boxLeft
};

// A line is exactly the format while it ends by boxLeft + 41, even with a value wider than its
// field; past that the blanks between the values shrink to one and the line moves left so that
// it ends by boxLeft + 41, but never over its label (13 bytes for the points, 11 for the others).
TEST(ValueLine, FitsTheBox) {
  // Widths are Shift-JIS bytes, one per column, with two for a kanji. Two eight-digit rates take
  // 13 + 1 + 13 = 27 columns, so the line moves from 16 to 15 to end at 41. Two ten-digit line
  // rates take 31 and would have to start at 11, but the label occupies 2 to 12, so they stay at
  // 13.
  const LineCase cases[] = {
      {"chars fit", ValueKind::Chars, 123, 45678, "   123字/秒    45678字/秒", 16},
      {"lines fit", ValueKind::Lines, 991, 0, "   991行/秒        0行/秒", 16},
      {"points fit", ValueKind::Points, 50000 / 10, 999, "  5000点         999点", 16},
      {"five-digit points, as at 80 x 25", ValueKind::Points, 10599, 18325,
       "  10599点        18325点", 16},
      {"ends at boxLeft + 41", ValueKind::Chars, 1234567, 12, "1234567字/秒       12字/秒", 16},
      {"points ending at boxLeft + 41", ValueKind::Points, 123456, 654321,
       "  123456点        654321点", 16},
      {"one column more", ValueKind::Points, 123456, 7654321, "  123456点 7654321点", 16},
      {"two of eight", ValueKind::Chars, 12345678, 87654321, "12345678字/秒 87654321字/秒", 15},
      {"eight-digit points", ValueKind::Points, 12345678, 87654321, "  12345678点 87654321点", 16},
      {"lines no further left than their label", ValueKind::Lines, 9999999999, 9999999999,
       "9999999999行/秒 9999999999行/秒", 13},
      {"points no further left than their label", ValueKind::Points, 999999999999, 999999999999,
       "  999999999999点 999999999999点", 15},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ValueLine v = valueLine(c.kind, c.direct, c.bios, 19);
    EXPECT_EQ(testing::SjisText{v.text}, testing::SjisText{sjis(c.text)});
    EXPECT_EQ(v.column, 19 + c.column);
  }
}

TEST(ResultBox, WideValuesStayInsideTheFrameAndTheSnapshot) {
  BenchFixture f(25, 80, numberedText(300));
  // In the full format these rates would take 13 + 14 = 27 columns from left + 16 and hit the
  // frame at left + 42. With one blank between them they take 26 and end at left + 41.
  testing::setFigures(f.run, PagingPart, Direct, {0, 12345678}, 1000000);
  testing::setFigures(f.run, PagingPart, Bios, {0, 1234567}, 1000000);
  testing::setFigures(f.run, FullScrollPart, Direct, {465, 0}, 1000000);
  testing::setFigures(f.run, FullScrollPart, Bios, {3000, 0}, 3025000);
  f.t.keys.add({0x1E, 'x'});
  BenchResult r{};
  EXPECT_EQ(showResults(f.run, f.corpus, f.layout, f.settings, r), 'x');
  const int left = 19;
  EXPECT_EQ(testing::shownSjis(f.t, 10, left + 16, 26),
            testing::SjisText{sjis("12345678字/秒 1234567字/秒")});
  EXPECT_EQ(testing::shownSjis(f.t, 11, left + 16, 25),
            testing::SjisText{sjis("   465行/秒      991行/秒")});
  for (int row = 8; row <= 18; ++row)
    EXPECT_EQ(f.t.shownChar(row, left + 42), row == 8 ? 2 : row == 18 ? 4 : 5);
  // The snapshot: 17 rows of 43 cells from row 3, column 19.
  for (int row = 0; row < kSnapshotRows; ++row)
    for (int col = 0; col < kSnapshotColumns; ++col) {
      // A cell is two bytes, character then attribute, stored row by row.
      const size_t at = size_t(row * kSnapshotColumns + col) * 2;
      ASSERT_EQ(resultSnapshot[at], f.t.shownChar(3 + row, left + col)) << row << "," << col;
      ASSERT_EQ(resultSnapshot[at + 1], f.t.shownAttr(3 + row, left + col)) << row << "," << col;
    }
  EXPECT_EQ(f.t.m.cursorShape, 0x2000) << "hidden again after the key";
  EXPECT_EQ(f.t.shownChar(17, left + 22), ' ') << "no F for another key";
  // A caller can't use the corpus lines once showResults has been called.
  EXPECT_EQ(f.corpus.fullLine[0], nullptr) << "the corpus is released before the box";
}

// The box's colours: frame and header yellow, labels and notes white, rates light cyan, points
// yellow.
TEST(ResultBox, ColoursOfItsLines) {
  BenchFixture f(25, 80, numberedText(300));
  // Each method gets only one of its two rates, so both points are 0. The values are narrow enough
  // to keep the full format, which fixes the spans below at 25 columns for rates and 22 for
  // points.
  testing::setFigures(f.run, PagingPart, Direct, {0, 123456}, 1000000);
  testing::setFigures(f.run, StackedPart, Bios, {991, 0}, 1000000);
  f.t.keys.add({0x1E, 'x'});
  BenchResult r{};
  showResults(f.run, f.corpus, f.layout, f.settings, r);
  const int left = 19;
  const struct {
    int row, column, count;
    uint8_t attr;
  } spans[] = {
      {8, left, 43, 0x0E},       {18, left, 43, 0x0E},      {9, left + 2, 34, 0x0E},
      {10, left + 2, 11, 0x0F},  {10, left + 16, 25, 0x0B}, {11, left + 2, 11, 0x0F},
      {11, left + 16, 25, 0x0B}, {12, left + 2, 13, 0x0F},  {12, left + 16, 22, 0x0E},
      {14, left + 2, 36, 0x0F},  {15, left + 2, 36, 0x0F},  {16, left + 2, 34, 0x0F},
      {17, left + 2, 22, 0x0F},
  };
  for (const auto& span : spans)
    for (int c = span.column; c < span.column + span.count; ++c)
      ASSERT_EQ(int(f.t.shownAttr(span.row, c)), int(span.attr))
          << "row " << span.row << ", column " << c;
  for (int row = 9; row <= 17; ++row) {
    EXPECT_EQ(int(f.t.shownAttr(row, left)), 0x0E) << "the frame's left edge, row " << row;
    EXPECT_EQ(int(f.t.shownAttr(row, left + 42)), 0x0E) << "the right edge, row " << row;
  }
}

TEST(ResultBox, FShowsACapitalFBetweenTheBrackets) {
  for (uint8_t key : {'f', 'F'}) {
    // A new fixture for each key, so the F left on the screen by the first can't satisfy the check
    // for the second.
    BenchFixture f(25, 80, numberedText(300));
    f.t.keys.add({0x21, key});
    BenchResult r{};
    EXPECT_EQ(showResults(f.run, f.corpus, f.layout, f.settings, r), key);
    EXPECT_EQ(f.t.shownChar(17, 19 + 22), 'F');
    // No figures were set, so parts that did not run show as zeros.
    EXPECT_EQ(testing::shownSjis(f.t, 10, 19 + 16, 25),
              testing::SjisText{sjis("     0字/秒        0字/秒")});
  }
}

}  // namespace
}  // namespace kombalt
