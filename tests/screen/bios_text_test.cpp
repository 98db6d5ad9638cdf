/*
 * Drives the text, cursor, rectangle, scroll and palette functions on an emulated machine and
 * checks its VRAM, its registers and what its display shows. Each test makes a TestMachine first,
 * since the functions work on it without being passed it. Tests that fill the VRAM directly or
 * with vramPutString call vramRefreshAll before they look at the display; the BIOS-style calls
 * reach it at once.
 */
#include "screen/bios_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/screen_context.h"
#include "screen/vram_ops.h"
#include "support/test_machine.h"

namespace kombalt {
namespace {

using testing::sized;
using testing::TestMachine;

TEST(BiosString, ShowsAtOnceAndSurvivesAWholeScreenRedraw) {
  TestMachine t(sized(3, 8));
  biosPutString(1, 2, "abc", 0x4E);
  EXPECT_EQ(t.shown(1, 1), "··abc···\n");
  EXPECT_EQ(t.shownAttr(1, 3), 0x4E);
  EXPECT_EQ(getCursorCol(), 5);
  // This redraws from the VRAM, so text that had reached only the display would vanish here.
  vramRefreshAll();
  EXPECT_EQ(t.shown(1, 1), "··abc···\n");
}

TEST(BiosString, BackspacesLeaveTheCursorBetweenTheBrackets) {
  TestMachine t(sized(25, 80));
  // "その他のキーで終了 [ ]" and two 08h bytes: 22 bytes shown, cursor on the blank.
  const char text[] =
      "\x82\xbb\x82\xcc\x91\xbc\x82\xcc\x83\x4c\x81\x5b\x82\xc5\x8f\x49\x97\xb9 [ ]\x08\x08";
  biosPutString(10, 5, text, 0x0F);
  EXPECT_EQ(t.shownChar(10, 5 + 21), ']');
  EXPECT_EQ(t.shownChar(10, 5 + 22), ' ');
  // Backspaces move the cursor and draw nothing: this cell keeps its old attribute, and the cursor
  // goes from 5 + 22 back to 5 + 20.
  EXPECT_EQ(t.shownAttr(10, 5 + 22), 0x07);
  EXPECT_EQ(getCursorRow(), 10);
  EXPECT_EQ(getCursorCol(), 5 + 20);
}

TEST(BiosString, ABackspaceAfterARowsLastColumnStepsBackIntoIt) {
  struct Case {
    int16_t col;
    const char* text;
    int row, column;
  };
  // Filling column 79 takes the cursor to (2, 0), yet a backspace then returns to (1, 79). With
  // nothing written before it, a backspace at column 0 stays put. In abc the c lands at (2, 0), so
  // the backspace only steps back onto it.
  const Case cases[] = {{78, "ab\x08", 1, 79}, {78, "ab\x08\x08", 1, 78}, {78, "ab\x08x", 2, 0},
                        {0, "\x08", 1, 0},     {78, "abc\x08", 2, 0},     {79, "\x08\x08", 1, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    TestMachine t(sized(25, 80));
    biosPutString(1, c.col, c.text, 0x07);
    EXPECT_EQ(getCursorRow() * 80 + getCursorCol(), c.row * 80 + c.column);
  }
}

TEST(BiosString, StopsAtTheLastCellOfTheScreen) {
  TestMachine t(sized(2, 4));
  // Only a and b fit; the rest is dropped without a scroll, and the cursor stays on the last cell.
  biosPutString(1, 2, "abcdef", 0x07);
  EXPECT_EQ(t.shown(0, 1), "····\n··ab\n");
  EXPECT_EQ(getCursorRow(), 1);
  EXPECT_EQ(getCursorCol(), 3);
  biosPutString(2, 0, "x", 0x07);  // off the screen
  biosPutString(0, -1, "x", 0x07);
  EXPECT_EQ(t.shown(0, 0), "····\n");
}

TEST(BiosString, AtCursorContinuesAndAnEmptyTextChangesNothing) {
  TestMachine t(sized(2, 8));
  setTextColor(0x1E);
  setCursor(0, 1);
  putStringAtCursor("ab");
  putStringAtCursor("");
  putStringAtCursor("c");
  EXPECT_EQ(t.shown(0, 0), "·abc····\n");
  EXPECT_EQ(t.shownAttr(0, 3), 0x1E);
  EXPECT_EQ(getCursorCol(), 4);
}

TEST(CursorShape, MapsTheThreeShapesAndIgnoresOthers) {
  TestMachine t(sized(2, 8));
  // The high byte is the cursor's first scan line and the low byte its last, so 0x0007 is a full
  // block; 0x2000 sets the bit that hides it.
  const std::pair<int, uint16_t> cases[] = {{0, 0x2000}, {1, 0x0007}, {2, 0x0407}};
  for (auto [shape, cx] : cases) {
    setCursorShape(int16_t(shape));
    EXPECT_EQ(t.m.cursorShape, cx) << shape;
  }
  setCursorShape(5);
  setCursorShape(-1);
  EXPECT_EQ(t.m.cursorShape, 0x0407);
}

TEST(ScreenRect, SaveAndRestoreRoundTripCharactersAndAttributes) {
  TestMachine t(sized(25, 80));
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) t.m.vram[r * 80 + c] = uint16_t((r * 7 + c) << 8 | (c + r));
  vramRefreshAll();
  const auto before = t.display->shown;
  std::vector<uint8_t> buffer(1280, 0xEE);
  // Bottom and right are exclusive: 14 rows of 40 cells at 2 bytes, character first, make 1,120
  // bytes, so index 1119 is the last one written.
  saveScreenRect(2, 2, 16, 42, buffer.data());
  EXPECT_EQ(buffer[1119], uint8_t(15 * 7 + 41));  // attribute of (15, 41)
  EXPECT_EQ(buffer[1120], 0xEE);                  // 1,120 bytes and no more
  clearScreen();
  restoreScreenRect(2, 2, 16, 42, buffer.data());
  for (int r = 2; r < 16; ++r)
    for (int c = 2; c < 42; ++c) ASSERT_EQ(t.display->shown[r * 80 + c], before[r * 80 + c]);
  EXPECT_EQ(t.shownChar(16, 2), ' ');
  EXPECT_EQ(t.shownChar(2, 42), ' ');
}

TEST(ScreenRect, NegativeHeightOrWidthDoesNothing) {
  TestMachine t(sized(25, 80));
  std::vector<uint8_t> buffer(16, 0xEE);
  saveScreenRect(5, 10, 4, 20, buffer.data());
  saveScreenRect(5, 10, 9, 8, buffer.data());
  EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xEE));
  putCellRect(5, 10, 4, 20, buffer.data());
  EXPECT_TRUE(t.display->log.empty());
}

TEST(ScreenRect, PutCellRectPlacesABufferAnywhere) {
  TestMachine t(sized(4, 6));
  const uint8_t cells[] = {'a', 0x1F, 'b', 0x1F, 'c', 0x2E, 'd', 0x2E};
  putCellRect(1, 3, 3, 5, cells);
  EXPECT_EQ(t.shown(0, 3), "······\n···ab·\n···cd·\n······\n");
  EXPECT_EQ(t.shownAttr(2, 4), 0x2E);
}

TEST(BiosScroll, FullWidthWindowWithRightPastTheScreen) {
  TestMachine t(sized(25, 80));
  for (int r = 0; r < 25; ++r)
    vramPutString(int16_t(r), 0, std::string(80, char('A' + r)).c_str(), 7);
  vramRefreshAll();
  // Here the bottom row is inclusive, unlike in the rectangle calls, and right 80 is cut to column
  // 79. Rows 2 to 23 move up to 1 to 22, and row 23 becomes blanks in attribute 0x1F.
  biosScrollUp(1, 0, 23, 80, 0x1F);
  EXPECT_EQ(t.shownChar(0, 79), 'A');
  EXPECT_EQ(t.shownChar(1, 0), 'C');
  EXPECT_EQ(t.shownChar(22, 79), 'X');
  EXPECT_EQ(t.display->shown[23 * 80 + 79], 0x1F20);
  EXPECT_EQ(t.shownChar(24, 0), 'Y');
  // The scroll has to move VRAM and display alike, or a later refresh would bring the old rows
  // back.
  EXPECT_EQ(t.m.vram, t.display->shown);
  biosScrollDown(1, 41, 23, 80, 0x1F);
  EXPECT_EQ(t.shownChar(1, 40), 'C');
  EXPECT_EQ(t.shownChar(1, 41), ' ');
  EXPECT_EQ(t.shownChar(2, 41), 'C');
}

// The side-by-side test's left pane hands the BIOS its last column, 39: columns 0 to 39 move.
TEST(BiosScroll, TheRightBoundInsideTheScreenIsTheWindowsLastColumn) {
  TestMachine t(sized(25, 80));
  for (int r = 0; r < 25; ++r)
    vramPutString(int16_t(r), 0, std::string(80, char('A' + r)).c_str(), 7);
  vramRefreshAll();
  biosScrollUp(1, 0, 23, 39, 0x1F);
  EXPECT_EQ(t.shownChar(1, 39), 'C');
  EXPECT_EQ(t.shownChar(1, 40), 'B');
  EXPECT_EQ(t.display->shown[23 * 80 + 39], 0x1F20);
  EXPECT_EQ(t.shownChar(23, 40), 'X');
  EXPECT_EQ(t.m.vram, t.display->shown);
}

TEST(Teletype, WritesTheCharacterKeepingTheAttributeAndMovesOn) {
  TestMachine t(sized(2, 3));
  biosPutString(0, 0, "xyz", 0x4E);
  setCursor(0, 1);
  biosTeletype('q');
  EXPECT_EQ(t.shown(0, 0), "xqz\n");
  EXPECT_EQ(t.shownAttr(0, 1), 0x4E);
  EXPECT_EQ(getCursorCol(), 2);
  // Column 2 is the last of three, so the cursor goes on to the start of the next row.
  biosTeletype('r');
  EXPECT_EQ(getCursorRow(), 1);
  EXPECT_EQ(getCursorCol(), 0);
}

TEST(Palette, ReadsRegistersAndComponentsAndSetsADacEntry) {
  TestMachine t(sized(2, 8));
  const int reg = getPaletteRegister(1);
  EXPECT_EQ(reg, 1);
  EXPECT_EQ(getPaletteRegister(6), 0x14);
  EXPECT_EQ(getPaletteRegister(15), 0x3F);
  EXPECT_EQ(getDacColor(int16_t(reg), 3), 42);
  setDacColor(int16_t(reg), 0, 0, 0x16);
  EXPECT_EQ(getDacColor(int16_t(reg), 1), 0);
  EXPECT_EQ(getDacColor(int16_t(reg), 3), 0x16);
  // Components 1 to 3 are red, green and blue. Blue is 0x16 by now, so a 0 here shows that 4 is
  // not taken as 3.
  EXPECT_EQ(getDacColor(int16_t(reg), 4), 0);
  EXPECT_EQ(getDacColor(int16_t(reg), 0), 0);
  EXPECT_EQ(getDacColor(0x3E, 2), 63);  // yellow
}

}  // namespace
}  // namespace kombalt
