#include "screen/vram_ops.h"

#include <gtest/gtest.h>

#include "screen/bios_text.h"
#include "screen/screen_context.h"
#include "support/test_machine.h"

namespace kombalt {
namespace {

using platform::DisplayRequest;
using platform::Source;
using testing::sized;
using testing::TestMachine;

TEST(VramWrite, DirectWritesShowOnlyAfterARedrawCoversThem) {
  TestMachine t(sized(4, 8));
  vramPutNumberedLine(1, 0, " 1", "ab", 0x1A, 0x1F, 0x1E);
  EXPECT_EQ(t.shown(1, 1), "········\n");
  EXPECT_EQ(t.vram(1, 1), "·1?ab?··\n");
  EXPECT_TRUE(t.display->log.empty());
  vramRefreshRow(1);
  EXPECT_EQ(t.shown(1, 1), "·1?ab?··\n");
  const uint8_t attrs[] = {0x1A, 0x1A, 0x1A, 0x1F, 0x1F, 0x1E};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(t.shownAttr(1, c), attrs[c]) << "column " << c;
  EXPECT_EQ(t.shownChar(1, 2), 0x05);
  EXPECT_EQ(t.shownChar(1, 5), 0x1B);
}

TEST(VramWrite, EmptyLabelAndTextWriteTheTwoGlyphs) {
  TestMachine t(sized(2, 8));
  vramPutNumberedLine(0, 3, "", "", 0x1A, 0x1F, 0x1E);
  EXPECT_EQ(t.vramChar(0, 3), 0x05);
  EXPECT_EQ(t.vramAttr(0, 3), 0x1A);
  EXPECT_EQ(t.vramChar(0, 4), 0x1B);
  EXPECT_EQ(t.vramAttr(0, 4), 0x1E);
  EXPECT_EQ(t.vramChar(0, 5), ' ');
}

TEST(VramWrite, StringRunsOnIntoTheNextRowAndStopsAtTheVramEnd) {
  TestMachine t(sized(3, 4));
  vramPutString(0, 2, "abcd", 0x07);
  EXPECT_EQ(t.vram(0, 1), "··ab\ncd··\n");
  vramPutString(2, 2, "wxyz", 0x07);  // only two cells are left
  EXPECT_EQ(t.vram(2, 2), "··wx\n");
  vramPutNumberedLine(2, 3, "long", "text", 1, 2, 3);
  EXPECT_EQ(t.vram(2, 2), "··wl\n");
  vramPutString(3, 0, "out", 0x07);  // off the screen: nothing
  vramPutString(-1, 0, "out", 0x07);
  EXPECT_EQ(t.vram(0, 2), "··ab\ncd··\n··wl\n");
}

TEST(VramWrite, PrintfCutsALongTextTo127Bytes) {
  TestMachine t(sized(3, 80));
  const std::string longText(200, 'x');
  vramPrintf(0, 0, 0x07, "%s", longText.c_str());
  EXPECT_EQ(t.vramChar(1, 46), 'x');  // byte 127
  EXPECT_EQ(t.vramChar(1, 47), ' ');  // byte 128 was never written
  vramPrintf(2, 0, 0x70, " F%02d ", 7);
  EXPECT_EQ(std::string(t.vram(2, 2), 0, 7), "·F07·");
}

// Writes into the virtual VRAM show nothing by themselves: no redraw is asked for.
TEST(VramWrite, DirectWritesAskForNoRedraw) {
  TestMachine t(sized(25, 80));
  vramPutString(3, 0, "text", 0x1F);
  vramPutNumberedLine(4, 0, "    1", "line", 0x1A, 0x1F, 0x1E);
  vramPrintf(5, 0, 0x70, " F%02d ", 1);
  vramFillRows(1, 23, 0x10);
  EXPECT_TRUE(t.display->log.empty());
}

TEST(VramFill, FillsWholeRowsAndNothingForAnEmptyRange) {
  TestMachine t(sized(25, 80));
  vramPutString(1, 0, "x", 0x07);
  vramFillRows(1, 0, 0x10);
  EXPECT_EQ(t.vramChar(1, 0), 'x');
  vramFillRows(1, 23, 0x10);
  int filled = 0;
  for (int i = 0; i < 25 * 80; ++i) filled += t.m.vram[i] == 0x1020;
  EXPECT_EQ(filled, 1840);
  EXPECT_EQ(t.m.vram[80], 0x1020);
  EXPECT_EQ(t.m.vram[24 * 80 - 1], 0x1020);
}

class VramScroll : public ::testing::Test {
 protected:
  // Row r holds the letter 'a' + r in every column in attribute 40h + r, and a divider at
  // column 4. Direct scrolls ask for no redraw: the log stays empty.
  TestMachine t{sized(6, 8)};
  void SetUp() override {
    for (int r = 0; r < 6; ++r) {
      vramPutString(int16_t(r), 0, std::string(8, char('a' + r)).c_str(), uint8_t(0x40 + r));
      vramPutString(int16_t(r), 4, "|", uint8_t(0x40 + r));
    }
  }
  void TearDown() override { EXPECT_TRUE(t.display->log.empty()) << "a direct scroll redrew"; }
};

TEST_F(VramScroll, UpMovesOnlyItsWindowAndBlanksTheBottomRow) {
  vramScrollUp(1, 0, 4, 8, 0x1F);
  EXPECT_EQ(t.vram(0, 5),
            "aaaa|aaa\n"
            "cccc|ccc\n"
            "dddd|ddd\n"
            "eeee|eee\n"
            "········\n"
            "ffff|fff\n");
  EXPECT_EQ(t.vramAttr(1, 0), 0x42) << "attributes move with the characters";
  EXPECT_EQ(t.vramAttr(3, 7), 0x44);
  EXPECT_EQ(t.vramAttr(4, 7), 0x1F);
}

TEST_F(VramScroll, DownInARightPaneKeepsTheDivider) {
  vramScrollDown(1, 5, 4, 8, 0x1F);
  EXPECT_EQ(t.vram(0, 5),
            "aaaa|aaa\n"
            "bbbb|···\n"
            "cccc|bbb\n"
            "dddd|ccc\n"
            "eeee|ddd\n"
            "ffff|fff\n");
  EXPECT_EQ(t.vramAttr(1, 5), 0x1F) << "the opened row takes the fill attribute";
  EXPECT_EQ(t.vramAttr(2, 7), 0x41);
  EXPECT_EQ(t.vramAttr(2, 4), 0x42);
}

TEST_F(VramScroll, EmptyOrOffScreenWindowsChangeNothing) {
  const auto before = t.m.vram;
  vramScrollUp(1, 3, 4, 3, 0x1F);
  vramScrollDown(1, 3, 4, 3, 0x1F);
  vramScrollUp(4, 0, 1, 8, 0x1F);
  vramScrollUp(9, 0, 12, 8, 0x1F);
  EXPECT_EQ(t.m.vram, before);
  vramScrollUp(3, 0, 40, 300, 0x1F);  // cut to the screen
  EXPECT_EQ(t.vram(3, 5), "eeee|eee\nffff|fff\n········\n");
}

TEST(VramRefresh, RequestsAreTheRunsOfTheTable) {
  TestMachine t(sized(25, 80));
  vramRefreshRows(1, 23);
  vramRefreshRow(24);
  vramRefreshAll();
  const std::vector<DisplayRequest> expected = {
      {Source::Redraw, 80, 1840}, {Source::Redraw, 24 * 80, 80}, {Source::Redraw, 0, 2000}};
  EXPECT_EQ(t.display->log, expected);
}

TEST(VramRefresh, ColumnsMakeOneRequestARowAndNoneBeyondTheScreen) {
  TestMachine t(sized(25, 80));
  vramRefreshColumns(40, 40);
  ASSERT_EQ(t.display->log.size(), 25u);
  for (int r = 0; r < 25; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(t.display->log[r], (DisplayRequest{Source::Redraw, r * 80 + 40, 40}));
  }
}

TEST(VramAttributes, PaintKeepsCharactersAndShowsTheSpan) {
  TestMachine t(sized(3, 8));
  vramPutString(1, 0, "abcdefgh", 0x07);
  paintAttrRow(1, 2, 3, 0x4E);
  EXPECT_EQ(t.shown(1, 1), "··cde···\n");  // only the painted span was redrawn
  EXPECT_EQ(t.vramAttr(1, 1), 0x07);
  EXPECT_EQ(t.shownAttr(1, 2), 0x4E);
  EXPECT_EQ(t.shownAttr(1, 4), 0x4E);
  EXPECT_EQ(t.vramAttr(1, 5), 0x07);
}

TEST(VramAttributes, InvertTakesTheSecondCellsAttribute) {
  struct Case {
    uint8_t first, second, expected;
  };
  const Case cases[] = {{0x0F, 0x0F, 0xF0}, {0xF0, 0xF0, 0x0F}, {0x0F, 0x1F, 0x01},
                        {0x07, 0x07, 0x70}, {0x1F, 0x1F, 0x01}, {0x70, 0x00, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.first) << "," << int(c.second));
    TestMachine t(sized(2, 8));
    paintAttrRow(0, 0, 1, c.first);
    paintAttrRow(0, 1, 2, c.second);
    invertAttrRow(0, 0, 3);
    for (int col = 0; col < 3; ++col) EXPECT_EQ(t.shownAttr(0, col), c.expected);
    EXPECT_EQ(t.shownAttr(0, 3), 0x07);
  }
}

TEST(VramAttributes, InvertTwiceRestoresTheHighlight) {
  TestMachine t(sized(2, 8));
  paintAttrRow(0, 0, 3, 0x0F);
  invertAttrRow(0, 0, 3);
  invertAttrRow(0, 0, 3);
  EXPECT_EQ(t.shownAttr(0, 1), 0x0F);
}

// Notes where the cursor stood at each request, to check what clearScreen does in which order.
class CursorAtRequest final : public platform::Display {
 public:
  std::vector<std::pair<int, int>> cursorAt;
  void showCells(const platform::Machine& m, int, int, Source) override {
    cursorAt.push_back({m.cursorRow, m.cursorCol});
  }
  void scrollWindow(const platform::Machine&, const platform::ScrollWindow&) override {}
  void paletteChanged(const platform::Machine&, int) override {}
};

TEST(VramClear, FillsInTheTextColourAndHomesTheCursor) {
  TestMachine t(sized(4, 6));
  setCursor(2, 3);
  setTextColor(0x1F);
  CursorAtRequest watch;
  t.m.displays.push_back(&watch);
  clearScreen();
  for (auto cell : t.display->shown) EXPECT_EQ(cell, 0x1F20);
  EXPECT_EQ(getCursorRow(), 0);
  EXPECT_EQ(getCursorCol(), 0);
  // One request for the whole screen, made before the cursor moves home.
  EXPECT_EQ(t.display->log, (std::vector<DisplayRequest>{{Source::Redraw, 0, 24}}));
  EXPECT_EQ(watch.cursorAt, (std::vector<std::pair<int, int>>{{2, 3}}));
}

TEST(FormatLineNumber, BlanksTheLeadingZerosOfTheFirstFour) {
  const std::pair<int, const char*> cases[] = {{0, "    0"},     {1, "    1"},    {7, "    7"},
                                               {256, "  256"},   {1005, " 1005"}, {10000, "10000"},
                                               {13800, "13800"}, {32767, "32767"}};
  for (auto [n, text] : cases) {
    char buffer[8];
    memset(buffer, 'z', sizeof buffer);
    formatLineNumber(buffer, n);
    EXPECT_STREQ(buffer, text) << n;
    EXPECT_EQ(buffer[6], 'z') << "wrote past six bytes for " << n;
  }
}

}  // namespace
}  // namespace kombalt
