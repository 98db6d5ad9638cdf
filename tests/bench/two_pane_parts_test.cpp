// The stacked and the side-by-side tests on the memory platform and through libvterm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/part_screen.h"
#include "bench/run_settings.h"
#include "bench/side_by_side_part.h"
#include "bench/stacked_scroll_part.h"
#include "bench_fixture.h"
#include "support/vterm_rig.h"

namespace kombalt {
namespace {

using testing::BenchFixture;
using testing::numberedText;
using testing::shownLine;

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

// What one run of a test showed: its checkpoints and the faults found in them.
struct Pass {
  std::vector<std::vector<Cell>> screens;
  uint32_t lines;
  std::vector<std::string> faults;
  int checked = 0;
};

// Every pane of a checkpoint's screen shows test lines in steps; the divider stands.
void checkPanes(const std::vector<Cell>& cells, const Layout& l, const PaneCase& c, Pass& p) {
  const int W = l.columns;
  std::vector<std::string> found;
  if (c.test == PaneTest::Stacked) {
    found = {testing::paneFaults(cells, W, "upper pane", 1, l.upperPaneBottom, 0),
             testing::paneFaults(cells, W, "lower pane", l.lowerPaneTitle + 1, l.textBottom, 0)};
  } else {
    found = {testing::paneFaults(cells, W, "left pane", 1, l.textBottom, 0),
             testing::paneFaults(cells, W, "right pane", 1, l.textBottom, l.splitColumn + 1)};
    for (int r = 1; r <= l.textBottom; ++r)
      if (cells[size_t(r) * W + l.splitColumn] != 0x0F05)
        found.push_back("no divider on row " + std::to_string(r));
  }
  for (const std::string& f : found)
    if (!f.empty()) p.faults.push_back("checkpoint " + std::to_string(p.checked) + ": " + f);
  ++p.checked;
}

// The title rows of a test screen once method m is announced.
std::vector<testing::TitleText> titleRows(const PaneCase& c, const Layout& l, Method m) {
  const std::string name = methodName(m);
  const int W = l.columns, S = l.splitColumn;
  if (c.test == PaneTest::Stacked) {
    const int T = l.lowerPaneTitle;
    return {{0, 0, std::string(size_t(W), ' '), 0x70},
            {0, 2, "Scroll", 0x70},
            {0, 9, name, 0x74},
            {0, l.titleColumn, titleText, 0x70},
            {T, 0, std::string(size_t(W), ' '), 0x30},
            {T, 2, "Scroll", 0x30},
            {T, 9, name, 0x34},
            {T, l.titleColumn, titleText, 0x30}};
  }
  return {{0, 0, std::string(size_t(S), ' '), 0x70},
          {0, S, std::string(size_t(W - S), ' '), 0x30},
          {0, S, "\x05", 0x30},
          {0, 1, "Scroll", 0x70},
          {0, 8, name, 0x74},
          {0, 15, "KOMBALT 1.2", 0x70},
          {0, S + 2, "Scroll", 0x30},
          {0, S + 9, name, 0x34},
          {0, S + 16, "M.Quellbar", 0x30}};
}

// The title rows of a test screen once method m is announced, and its last repetition of
// `repeat` counted at the right end of the top bar.
std::vector<testing::TitleText> titleRows(const PaneCase& c, const Layout& l, Method m,
                                          int repeat) {
  std::vector<testing::TitleText> rows = titleRows(c, l, m);
  if (repeat > 1) {
    const std::string count = std::to_string(repeat) + "/" + std::to_string(repeat);
    rows.push_back({0, l.columns - 1 - int(count.size()), count,
                    TextAttr(c.test == PaneTest::Stacked ? 0x70 : 0x30)});
  }
  return rows;
}

// Runs the test for the selection, `repeat` times, and returns its checkpoints.
Pass runPass(const PaneCase& c, MethodSelection only, const std::string& text, int repeat = 1) {
  BenchFixture f(c.rows, c.columns, text);
  methodSelection = only;
  f.settings.repeat = repeat;
  std::vector<int> titles{0};
  if (c.test == PaneTest::Stacked) titles.push_back(f.layout.lowerPaneTitle);
  testing::Checkpoints points(f.t, titles);
  f.t.m.displays.push_back(&points);
  const Part part = c.test == PaneTest::Stacked ? StackedPart : SideBySidePart;
  f.runPart(c.test == PaneTest::Stacked ? StackedPart : SideBySidePart);
  f.t.m.displays.pop_back();
  methodSelection = MethodSelection::Both;
  Pass p{points.screens, f.lines(part, Direct) + f.lines(part, Bios), {}};
  EXPECT_EQ(points.unshown, 0) << "a step ended before its redraw";
  for (const std::vector<Cell>& screen : p.screens) checkPanes(screen, f.layout, c, p);
  const Method last = only == MethodSelection::VramOnly ? Direct : Bios;
  EXPECT_EQ(testing::titleFaults(f.t, titleRows(c, f.layout, last, repeat)), "");
  EXPECT_EQ(f.t.display->shown, f.t.m.vram) << "the test ended with the screen behind the VRAM";
  return p;
}

class TwoPanes : public ::testing::TestWithParam<PaneCase> {};

// Direct and Bios get there differently and must show the same screens, each the VRAM's.
TEST_P(TwoPanes, BothMethodsShowTheSameScreensEachStep) {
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
  EXPECT_EQ(direct.faults, std::vector<std::string>{});
  EXPECT_EQ(bios.faults, std::vector<std::string>{});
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

// On 80 x 25 a pass counts 1960 lines in the stacked test and 1864 side by side; with both
// methods and two repetitions after the warm-up, every repetition starts from the start screen,
// so every checkpoint of all six runs shows the panes in steps.
TEST(TwoPanes, EveryRepetitionOfBothMethodsStartsFromTheStartScreen) {
  for (const PaneCase c :
       {PaneCase{PaneTest::Stacked, 25, 80}, PaneCase{PaneTest::SideBySide, 25, 80}}) {
    SCOPED_TRACE(::testing::PrintToString(c));
    const Pass once = runPass(c, MethodSelection::VramOnly, numberedText(300));
    const Pass both = runPass(c, MethodSelection::Both, numberedText(300), 2);
    EXPECT_EQ(once.lines, c.test == PaneTest::Stacked ? 1960u : 1864u) << "a pass's lines";
    EXPECT_EQ(both.lines, 2 * once.lines);
    EXPECT_EQ(both.screens.size(), 2 * 3 * once.screens.size())
        << "a warm-up and two runs a method";
    EXPECT_EQ(both.faults, std::vector<std::string>{});
  }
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
  f.runPart(SideBySidePart);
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
    terminal::TerminalCaps caps;
    caps.leftRightMargins = GetParam();
    testing::VtermRig rig(25, 81, caps);
    rig.t.clock.microsPerRead = 25;
    TestCorpus corpus{};
    testing::corpusFromText(corpus, 81, numberedText(300));
    BenchRun run{};
    const Layout l = layoutFor(81, 24);
    const RunSettings settings;
    const Part part = which == PaneTest::Stacked ? StackedPart : SideBySidePart;
    PartRun r{run, corpus, l, settings, part};
    partInfo(part).run(r);
    EXPECT_EQ(rig.mismatches(), "");
    EXPECT_EQ(testing::checkRendererBytes(rig.sent()), "");
    EXPECT_EQ(testing::checkMarginPrints(rig.sent(), 81), "");
    EXPECT_EQ(testing::checkNoWrap(rig.sent(), 81), "");
    releaseCorpus(corpus);
  }
}

INSTANTIATE_TEST_SUITE_P(Margins, TwoPanesInLibvterm, ::testing::Bool(), [](const auto& p) {
  return std::string(p.param ? "margins" : "noMargins");
});

}  // namespace
}  // namespace kombalt
