// The stacked and the side-by-side tests on the memory platform and through libvterm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/side_by_side_test.h"
#include "bench/stacked_scroll_test.h"
#include "bench_fixture.h"
#include "support/vterm_rig.h"

namespace kombalt {
namespace {

using testing::BenchFixture;
using testing::numberedText;
using testing::shownLine;

// The screen at the end of every repetition of a timed step (and after R, X and Y as a whole):
// whenever the run's line count moves on, the last state in which the screen showed exactly what
// the VRAM holds. Title rows are left out: they name the method.
class Checkpoints final : public platform::Display {
 public:
  Checkpoints(const testing::TestMachine& t, const BenchRun& run, std::vector<int> titleRows)
      : t_(t), run_(run), titleRows_(std::move(titleRows)) {}
  std::vector<std::vector<Cell>> screens;
  int unstableEnds = 0;
  void showCells(const platform::Machine&, int, int, platform::Source) override { look(); }
  void scrollWindow(const platform::Machine&, const platform::ScrollWindow&) override { look(); }
  void paletteChanged(const platform::Machine&, int) override {}
  void endCall(const platform::Machine& m) override {
    if (t_.display->shown == m.vram) stable_ = masked(m.vram);
  }
  void finish() { screens.push_back(stable_); }

 private:
  void look() {
    const uint32_t lines = run_.lineCount[Direct] + run_.lineCount[Bios];
    if (lines == lines_) return;
    if (lines_ > 0) screens.push_back(stable_);
    lines_ = lines;
  }
  std::vector<Cell> masked(std::vector<Cell> cells) const {
    for (int r : titleRows_)
      for (int c = 0; c < t_.m.columns; ++c) cells[size_t(r) * t_.m.columns + c] = 0;
    return cells;
  }
  const testing::TestMachine& t_;
  const BenchRun& run_;
  std::vector<int> titleRows_;
  uint32_t lines_ = 0;
  std::vector<Cell> stable_;
};

enum class PaneTest { Stacked, SideBySide };

struct PaneCase {
  PaneTest test;
  int rows, columns;
};

void PrintTo(const PaneCase& c, std::ostream* os) {
  *os << (c.test == PaneTest::Stacked ? "stacked " : "side by side ") << c.columns << "x" << c.rows;
}

std::string caseName(const ::testing::TestParamInfo<PaneCase>& p) {
  return std::string(p.param.test == PaneTest::Stacked ? "stacked_" : "sideBySide_") +
         std::to_string(p.param.columns) + "x" + std::to_string(p.param.rows);
}

uint32_t expectedLines(const PaneCase& c) {
  const Layout l = layoutFor(int16_t(c.columns), int16_t(c.rows - 1));
  const uint32_t U = uint32_t(l.upperPaneBottom), L = uint32_t(l.lowerPaneHeight - 1);
  if (c.test == PaneTest::Stacked) return 6 * (256 - U) + 2 * (256 - L);
  return 8 * uint32_t(257 - l.lastRow);
}

// Runs one method of the test and returns its checkpoints.
struct Pass {
  std::vector<std::vector<Cell>> screens;
  uint32_t lines;
  int labelFaults = 0, dividerFaults = 0;
};

// Labels run in steps of one down every pane of a checkpoint's screen; the divider stands.
void checkPanes(const std::vector<Cell>& cells, const Layout& l, const PaneCase& c, Pass& p) {
  auto at = [&](int r, int col) { return cells[size_t(r) * l.columns + col]; };
  auto steps = [&](int top, int bottom, int column) {
    int previous = -1;
    for (int r = top; r <= bottom; ++r) {
      std::string label;
      for (int i = 0; i < 5; ++i) label += char(at(r, column + i));
      const int n = atoi(label.c_str());
      if (uint8_t(at(r, column + 5)) != 0x05 || (previous >= 0 && n != previous + 1)) return false;
      previous = n;
    }
    return true;
  };
  if (c.test == PaneTest::Stacked) {
    p.labelFaults +=
        !steps(1, l.upperPaneBottom, 0) + !steps(l.lowerPaneTitle + 1, l.textBottom, 0);
    return;
  }
  p.labelFaults += !steps(1, l.textBottom, 0) + !steps(1, l.textBottom, l.splitColumn + 1);
  for (int r = 1; r <= l.textBottom; ++r) p.dividerFaults += at(r, l.splitColumn) != 0x0F05;
}

Pass runPass(const PaneCase& c, MethodSelection only, const std::string& text) {
  BenchFixture f(c.rows, c.columns, text);
  methodSelection = only;
  std::vector<int> titles{0};
  if (c.test == PaneTest::Stacked) titles.push_back(f.layout.lowerPaneTitle);
  Checkpoints points(f.t, f.run, titles);
  f.t.m.displays.push_back(&points);
  if (c.test == PaneTest::Stacked)
    runStackedScrollTest(f.run, f.corpus, f.layout);
  else
    runSideBySideTest(f.run, f.corpus, f.layout);
  points.finish();
  f.t.m.displays.pop_back();
  methodSelection = MethodSelection::Both;
  Pass p{points.screens, f.run.lineCount[Direct] + f.run.lineCount[Bios]};
  for (const std::vector<Cell>& screen : p.screens) checkPanes(screen, f.layout, c, p);
  EXPECT_EQ(f.t.display->shown, f.t.m.vram) << "the test ended with the screen behind the VRAM";
  return p;
}

class TwoPanes : public ::testing::TestWithParam<PaneCase> {};

// Direct and Bios get there differently and must show the same screens, each the VRAM's.
TEST_P(TwoPanes, BothMethodsShowTheSameScreensWithLabelsInSteps) {
  const PaneCase& c = GetParam();
  const std::string text = numberedText(300);
  const Pass direct = runPass(c, MethodSelection::VramOnly, text);
  const Pass bios = runPass(c, MethodSelection::BiosOnly, text);
  EXPECT_EQ(direct.lines, expectedLines(c));
  EXPECT_EQ(bios.lines, expectedLines(c));
  ASSERT_EQ(direct.screens.size(), bios.screens.size());
  EXPECT_GT(direct.screens.size(), size_t(expectedLines(c) / 3)) << "too few checkpoints";
  for (size_t i = 0; i < direct.screens.size(); ++i)
    ASSERT_EQ(direct.screens[i], bios.screens[i]) << "checkpoint " << i;
  EXPECT_EQ(direct.labelFaults + bios.labelFaults, 0);
  EXPECT_EQ(direct.dividerFaults + bios.dividerFaults, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TwoPanes,
    ::testing::Values(PaneCase{PaneTest::Stacked, 25, 80}, PaneCase{PaneTest::Stacked, 25, 81},
                      PaneCase{PaneTest::Stacked, 24, 80}, PaneCase{PaneTest::Stacked, 43, 132},
                      PaneCase{PaneTest::Stacked, 94, 80}, PaneCase{PaneTest::SideBySide, 25, 80},
                      PaneCase{PaneTest::SideBySide, 25, 81},
                      PaneCase{PaneTest::SideBySide, 24, 80},
                      PaneCase{PaneTest::SideBySide, 43, 132},
                      PaneCase{PaneTest::SideBySide, 94, 80}),
    caseName);

TEST(TwoPanes, PassCountsOnEightyByTwentyFive) {
  EXPECT_EQ(expectedLines({PaneTest::Stacked, 25, 80}), 1960u);
  EXPECT_EQ(expectedLines({PaneTest::SideBySide, 25, 80}), 1864u);
}

// In the left pane the end mark goes no further than column S - 2, in the right pane to W - 1:
// on 80 columns a half-width line of 32 bytes gets it in both panes, one of 33 in neither.
TEST(SideBySide, TheEndMarkRuleInBothPanes) {
  TestCorpus cuts{};
  makeCutTables(cuts, 80);
  std::string text;
  std::vector<int> lengths;
  for (int i = 0; i < 300; ++i) {
    const bool tight = i < 23 && cuts.halfCut[i] == 32;
    const int bytes = tight ? 32 + int(lengths.size() % 2) : 10;  // the copy's length
    if (tight) lengths.push_back(bytes);
    text +=
        bytes == 32 ? std::string(31, 'x') + "\n" : std::string(bytes == 33 ? 40 : 9, 'y') + "\n";
  }
  ASSERT_GE(lengths.size(), 2u) << "no entry on the first screen is cut at 32";
  BenchFixture f(25, 80, text);
  methodSelection = MethodSelection::BiosOnly;
  runSideBySideTest(f.run, f.corpus, f.layout);
  methodSelection = MethodSelection::Both;
  int seen32 = 0, seen33 = 0;
  for (int r = 1; r <= 23; ++r) {
    const int len = 6 + int(strlen(f.corpus.halfLine[r - 1]));
    const bool left = f.t.vramChar(r, len) == 0x1B, right = f.t.vramChar(r, 41 + len) == 0x1B;
    EXPECT_EQ(left, len < 39) << "row " << r << ", " << len - 6 << " bytes";
    EXPECT_EQ(right, 40 + len < 79) << "row " << r << ", " << len - 6 << " bytes";
    seen32 += len == 38 && left && right;
    seen33 += len == 39 && !left && !right;
  }
  EXPECT_GE(seen32, 1);
  EXPECT_GE(seen33, 1);
}

// Through libvterm, with left/right margins (native pane scrolls) and without (repainted
// windows), the terminal ends each test showing what the memory display shows.
class TwoPanesInLibvterm : public ::testing::TestWithParam<bool> {};

TEST_P(TwoPanesInLibvterm, TheTerminalShowsWhatTheVramHolds) {
  for (PaneTest which : {PaneTest::Stacked, PaneTest::SideBySide}) {
    SCOPED_TRACE(which == PaneTest::Stacked ? "stacked" : "side by side");
    platform::TerminalCaps caps;
    caps.leftRightMargins = GetParam();
    testing::VtermRig rig(25, 81, caps);
    rig.t.clock.microsPerRead = 25;
    TestCorpus corpus{};
    testing::corpusFromText(corpus, 81, numberedText(300));
    BenchRun run{};
    const Layout l = layoutFor(81, 24);
    if (which == PaneTest::Stacked)
      runStackedScrollTest(run, corpus, l);
    else
      runSideBySideTest(run, corpus, l);
    EXPECT_EQ(rig.mismatches(), "");
    EXPECT_EQ(testing::checkRendererBytes(rig.output), "");
    EXPECT_EQ(testing::checkMarginPrints(rig.output, 81), "");
    releaseCorpus(corpus);
  }
}

INSTANTIATE_TEST_SUITE_P(Margins, TwoPanesInLibvterm, ::testing::Bool(), [](const auto& p) {
  return std::string(p.param ? "margins" : "noMargins");
});

}  // namespace
}  // namespace kombalt
