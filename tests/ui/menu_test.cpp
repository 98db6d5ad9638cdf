#include "ui/menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/bios_text.h"
#include "screen/dos.h"
#include "screen/keyboard_clock.h"
#include "screen/vram_ops.h"
#include "support/test_machine.h"

namespace kombalt {
namespace {

using platform::KeyStroke;
using platform::Source;
namespace scan = platform::scan;
using testing::shownText;
using testing::sized;
using testing::sjis;
using testing::TestMachine;

// The program's abort as far as the menu sees it: the abort menu unless skipped, then the end.
std::vector<int16_t> gAborts;
void testAbort(int16_t skipMenu) {
  gAborts.push_back(skipMenu);
  if (skipMenu == 0) animateMenu(2, 2, MenuAbort);
  exitProcess(0);
}

void installTestAbort() {
  gAborts.clear();
  setAbortHandler(testAbort);
}

using testing::Stamp;
using testing::TickRecorder;

class Menu : public ::testing::Test {
 protected:
  TestMachine t{sized(25, 80)};
  TickRecorder recorder{t.clock};
  void SetUp() override {
    // A clock that runs on as the program reads it, about 2,000 readings a tick.
    t.clock.microsPerRead = 25;
    t.clock.ticks = 1000;
    t.m.displays.push_back(&recorder);
    installTestAbort();
    // A screen to come back: letters in changing colours.
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        t.m.vram[r * 80 + c] = uint16_t(((r + c) & 0x7F) << 8 | ('a' + (r * c) % 26));
    vramRefreshAll();
    recorder.stamps.clear();
  }
  // The bands painted with `attr` over the 22 interior cells of a menu row: (row, tick).
  std::vector<std::pair<int, uint32_t>> bands(uint8_t attr) const {
    std::vector<std::pair<int, uint32_t>> out;
    for (const Stamp& s : recorder.stamps)
      if (s.source == Source::Redraw && s.count == 22 && s.first % 80 == 3 && s.attr == attr)
        out.push_back({s.first / 80, s.tick});
    return out;
  }
};

TEST_F(Menu, MovesTheHighlightTwoTicksApartAndRestoresTheArea) {
  const auto before = t.display->shown;
  animateMenu(2, 2, MenuPaging);
  const auto lit = bands(0x07);
  ASSERT_EQ(lit.size(), 4u);
  const uint32_t t0 = lit[0].second;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(lit[k].first, 3 + k);
    EXPECT_EQ(lit[k].second, t0 + 2 * k) << "step " << k;
  }
  const auto chosen = bands(0x31);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].first, 6);
  EXPECT_EQ(chosen[0].second, t0 + 6 + 4);
  EXPECT_EQ(recorder.stamps.back().source, Source::WriteCells);
  EXPECT_EQ(recorder.stamps.back().tick, t0 + 6 + 4 + 8);
  EXPECT_EQ(t.display->shown, before) << "rows 2-15, columns 2-41 did not come back exactly";
  // Each row the highlight leaves gets its face back: band in 70h, then the key letter in 74h.
  const auto unlit = bands(0x70);
  ASSERT_EQ(unlit.size(), 3u);
  std::vector<int> letters;
  for (const Stamp& s : recorder.stamps)
    if (s.source == Source::Redraw && s.count == 1 && s.first % 80 == 4 && s.attr == 0x74)
      letters.push_back(s.first / 80);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(unlit[k], (std::pair<int, uint32_t>{3 + k, t0 + 2 * (k + 1)})) << "step " << k;
    EXPECT_EQ(letters.at(k), 3 + k);
  }
}

TEST_F(Menu, TheAbortMenuStaysOnScreenWithItsFirstItemChosen) {
  animateMenu(2, 2, MenuAbort);
  EXPECT_EQ(t.exit.calls, 0);
  // The abort menu is left on screen: its frame, title and eight labels; item 0 in 41h.
  EXPECT_EQ(shownText(t, 2, 4, 20), sjis("【KOMBALT メニュー】"));
  EXPECT_EQ(t.shownAttr(2, 4), 0x70);
  EXPECT_EQ(t.shownChar(2, 2), 0x01);
  EXPECT_EQ(t.shownChar(11, 25), 0x04);
  const char* labels[] = {"測定中止",         "画面分割【縦】",   "画面分割【横】",
                          "ページングモード", "スクロールモード", "仮想VRAMモード",
                          "ＢＩＯＳモード",   "ファイルオープン"};
  const char keys[] = "GVHPSDBO";
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t.shownChar(3 + k, 4), uint8_t(keys[k]));
    const std::string label = sjis(labels[k]);
    EXPECT_EQ(shownText(t, 3 + k, 6, int(label.size())), label);
    if (k > 0) {
      EXPECT_EQ(t.shownAttr(3 + k, 4), 0x74);
      EXPECT_EQ(t.shownAttr(3 + k, 3), 0x70);
      EXPECT_EQ(t.shownAttr(3 + k, 24), 0x70);
    }
  }
  for (int c = 3; c <= 24; ++c) EXPECT_EQ(t.shownAttr(3, c), 0x41);
}

TEST_F(Menu, FileOpenShowsTheSubBoxAndTheFileName) {
  const auto before = t.display->shown;
  std::vector<uint16_t> atShow;
  animateMenu(2, 2, MenuFileOpen);
  // Find the write of the file name and check what stood on screen around it.
  bool sawName = false;
  for (const Stamp& s : recorder.stamps)
    if (s.source == Source::WriteString && s.first == 14 * 80 + 14 && s.count == 11) sawName = true;
  EXPECT_TRUE(sawName) << "KOMBALT.$$$ was not written at row 14, column 14";
  const auto lit = bands(0x07);
  ASSERT_EQ(lit.size(), 8u);
  const auto chosen = bands(0x31);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].first, 10);
  EXPECT_EQ(recorder.stamps.back().tick - lit[0].second, 24u);
  EXPECT_EQ(t.display->shown, before);
  // The field is painted, the name follows 4 ticks later, the area comes back 6 ticks after it.
  uint32_t fieldTick = 0, nameTick = 0;
  for (const Stamp& s : recorder.stamps) {
    if (s.source == Source::Redraw && s.first == 14 * 80 + 13 && s.count == 20) fieldTick = s.tick;
    if (s.source == Source::WriteString && s.first == 14 * 80 + 14) nameTick = s.tick;
  }
  EXPECT_EQ(nameTick - fieldTick, 4u);
  EXPECT_EQ(recorder.stamps.back().tick - nameTick, 6u);
}

TEST_F(Menu, FileOpenSubBoxGeometry) {
  // Keep the sub-box on screen by aborting in the last pause.
  t.keys.add({0x1E, 'a'}, 1000 + 14 + 4 + 1);
  EXPECT_THROW(animateMenu(2, 2, MenuFileOpen), platform::ExitCalled);
  // The log shows the sub-box frame drawn at
  // rows 13 to 15, columns 12 to 34, and the name field painted at row 14, columns 13 to 32.
  bool frame = false, field = false;
  for (const Stamp& s : recorder.stamps) {
    if (s.source == Source::WriteString && s.first == 13 * 80 + 12 && s.count == 23) frame = true;
    if (s.source == Source::Redraw && s.first == 14 * 80 + 13 && s.count == 20 && s.attr == 0x07)
      field = true;
  }
  EXPECT_TRUE(frame);
  EXPECT_TRUE(field);
  // The abort menu covers only rows 2 to 11: the sub-box is still on screen.
  EXPECT_EQ(shownText(t, 13, 16, 16), sjis("【入力ファイル】"));
  for (int c = 16; c < 32; ++c) EXPECT_EQ(t.shownAttr(13, c), 0x70) << c;
  EXPECT_EQ(shownText(t, 14, 14, 11), "KOMBALT.$$$");
  for (int c = 13; c < 33; ++c) EXPECT_EQ(t.shownAttr(14, c), 0x07) << c;
}

TEST_F(Menu, ItemsOutsideTheMenuDrawNothing) {
  animateMenu(2, 2, 8);
  animateMenu(2, 2, -1);
  EXPECT_TRUE(recorder.stamps.empty());
}

TEST_F(Menu, KeysDuringAPause) {
  struct Case {
    const char* name;
    KeyStroke key;
    bool aborts;
  };
  const Case cases[] = {
      {"F1", {scan::kF1, 0}, false},         {"page down", {scan::kPgDn, 0}, false},
      {"enter", {scan::kEnter, 0x0D}, true}, {"escape", {scan::kEscape, 0x1B}, true},
      {"letter", {0x1E, 'a'}, true},         {"left arrow", {scan::kLeft, 0}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.keys.add(c.key, t.clock.ticks + 1);
    t.exit.calls = 0;
    installTestAbort();
    if (c.aborts) {
      EXPECT_THROW(animateMenu(2, 2, MenuScroll), platform::ExitCalled);
      EXPECT_EQ(t.exit.lastStatus, 0);
      EXPECT_EQ(gAborts, std::vector<int16_t>{0}) << "a key in a pause shows the abort menu";
    } else {
      animateMenu(2, 2, MenuScroll);
      EXPECT_EQ(t.exit.calls, 0);
    }
    EXPECT_EQ(t.keys.pending(), 0u);
    EXPECT_EQ(t.m.keys.size(), 0u) << "the key was not consumed";
  }
}

TEST_F(Menu, AKeyDuringTheAbortMenuStartsNoSecondAbort) {
  t.keys.add({0x1E, 'a'}, 1001);
  t.keys.add({0x1E, 'b'}, 1005);  // in the abort menu's own 20-tick pause
  EXPECT_THROW(animateMenu(2, 2, MenuScroll), platform::ExitCalled);
  EXPECT_EQ(t.exit.calls, 1);
  EXPECT_EQ(gAborts, std::vector<int16_t>{0});
  EXPECT_EQ(t.keys.pending(), 0u);
}

TEST(DelayTicks, ZeroTicksLooksAtTheKeyboardOnce) {
  TestMachine t(sized(25, 80));
  t.clock.microsPerRead = 25;
  installTestAbort();
  delayTicks(0);
  EXPECT_EQ(t.exit.calls, 0);
  t.keys.add({0x1E, 'a'});
  EXPECT_THROW(delayTicks(0), platform::ExitCalled);
}

TEST(DelayTicks, APauseAcrossMidnightEnds) {
  TestMachine t(sized(25, 80));
  installTestAbort();
  t.clock.ticks = platform::kTicksPerDay - 3;
  t.clock.microsPerRead = 25;
  delayTicks(10);
  EXPECT_GE(t.clock.ticks, 7u);
  EXPECT_LT(t.clock.ticks, 9u);
}

TEST(KeyBar, LabelsAtTheirColumns) {
  struct Case {
    int columns, labels;
  };
  // A label is written while its column is at most columns - 6.
  for (const Case c : {Case{80, 12}, Case{60, 9}, Case{100, 12}, Case{65, 9}, Case{66, 10},
                       Case{78, 12}, Case{77, 11}}) {
    SCOPED_TRACE(c.columns);
    TestMachine t(sized(25, c.columns));
    drawKeyBar(24, int16_t(c.columns), 0x70);
    EXPECT_TRUE(t.display->log.empty()) << "the bar must wait for the row's redraw";
    const int columns[] = {4, 10, 16, 22, 29, 35, 41, 47, 54, 60, 66, 72};
    for (int n = 0; n < 12; ++n) {
      char label[16];
      snprintf(label, sizeof label, " F%02d ", n + 1);
      std::string got;
      for (int i = 0; i < 5 && columns[n] + i < c.columns; ++i)
        got += char(t.vramChar(24, columns[n] + i));
      if (n < c.labels) {
        EXPECT_EQ(got, label) << n;
        EXPECT_EQ(t.vramAttr(24, columns[n]), 0x70);
      } else {
        EXPECT_NE(got, label) << n;
      }
    }
    EXPECT_EQ(t.vramAttr(24, 9), 0x07) << "cells between labels keep their attribute";
  }
}

}  // namespace
}  // namespace kombalt
