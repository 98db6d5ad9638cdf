#include "screen/screen_context.h"

#include <gtest/gtest.h>

#include "screen/bios_text.h"
#include "support/test_machine.h"

namespace kombalt {
namespace {

using platform::VTextEntry;
using testing::sized;
using testing::TestMachine;

VTextEntry entry(uint8_t mode, uint8_t columns, uint8_t rows, uint8_t fw, uint8_t fh) {
  VTextEntry e{};
  e.bytes[0] = mode;
  e.bytes[2] = columns;
  e.bytes[3] = rows;
  e.bytes[6] = fw;
  e.bytes[7] = fh;
  return e;
}

TEST(ScreenInit, ReadsTheBiosDataArea) {
  struct Case {
    int rows, columns, charHeight, mode;
  };
  for (const Case c : {Case{25, 80, 16, 0x03}, Case{30, 80, 16, 0x70}, Case{255, 255, 19, 0x70},
                       Case{20, 60, 16, 0x07}}) {
    SCOPED_TRACE(c.rows);
    auto config = sized(c.rows, c.columns);
    config.charHeight = uint8_t(c.charHeight);
    TestMachine t(config);
    EXPECT_EQ(screenContext.rows, c.rows);
    EXPECT_EQ(screenContext.columns, c.columns);
    EXPECT_EQ(screenContext.charHeight, c.charHeight);
    EXPECT_EQ(screenContext.videoMode, c.mode);
    EXPECT_EQ(screenContext.vram, t.m.vram.data());
    EXPECT_EQ(screenContext.textColor, 0x0F);
  }
}

class VTextFont : public ::testing::Test {
 protected:
  TestMachine t{sized(25, 80)};
  void SetUp() override { t.m.vtextTable.clear(); }
};

TEST_F(VTextFont, EmptyTableFallsBackToEightByCharHeight) {
  t.m.charHeight = 19;
  lookupVTextFont(80, 25);
  EXPECT_EQ(screenContext.fontWidth, 8);
  EXPECT_EQ(screenContext.fontHeight, 19);
}

TEST_F(VTextFont, NoMatchingEntryLeavesTheFields) {
  t.m.vtextTable = {entry(0x70, 80, 25, 12, 24), entry(0x03, 100, 25, 12, 24),
                    entry(0x03, 80, 30, 12, 24)};
  screenContext.fontWidth = 10;
  screenContext.fontHeight = 20;
  lookupVTextFont(80, 25);
  EXPECT_EQ(screenContext.fontWidth, 10);
  EXPECT_EQ(screenContext.fontHeight, 20);
}

TEST(ScreenInit, ASecondCallKeepsTheTextColourAndTheFont) {
  TestMachine t(sized(25, 80));
  lookupVTextFont(80, 25);
  setTextColor(0x1E);
  t.m.charHeight = 19;
  screenInit();
  EXPECT_EQ(screenContext.textColor, 0x1E);
  EXPECT_EQ(screenContext.fontWidth, 8);
  EXPECT_EQ(screenContext.fontHeight, 16);
  EXPECT_EQ(screenContext.charHeight, 19) << "the geometry is read afresh";
}

TEST_F(VTextFont, FirstMatchCountsAndOnlyLowBytesCompare) {
  t.m.vtextTable = {entry(0x03, 80, 25, 12, 24), entry(0x03, 80, 25, 8, 16)};
  lookupVTextFont(80 + 256, 25);
  EXPECT_EQ(screenContext.fontWidth, 12);
  EXPECT_EQ(screenContext.fontHeight, 24);
}

TEST_F(VTextFont, StatusLineCountsInTheRowsPassed) {
  t.m.statusLines = 1;
  t.m.vtextTable = {entry(0x03, 80, 26, 8, 19)};
  EXPECT_EQ(getStatusLineCount(), 1);
  lookupVTextFont(80, int16_t(25 + getStatusLineCount()));
  EXPECT_EQ(screenContext.fontHeight, 19);
}

}  // namespace
}  // namespace kombalt
