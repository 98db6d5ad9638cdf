#include "ui/frames.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace kombalt {
namespace {

using testing::sized;
using testing::TestMachine;

// A picture of the frame glyphs: 01h-06h as + + + + | -, blank as ·.
std::string frameRows(const TestMachine& t, int top, int bottom, int left, int right) {
  static const char kGlyphs[] = "?++++|-";
  std::string out;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const uint8_t ch = t.shownChar(r, c);
      out += ch >= 1 && ch <= 6 ? std::string(1, kGlyphs[ch])
             : ch == ' '        ? "·"
                                : std::string(1, char(ch));
    }
    out += '\n';
  }
  return out;
}

TEST(DrawFrame, DegenerateFramesDrawNothing) {
  TestMachine t(sized(25, 80));
  drawFrame(5, 10, 5, 20, 0x0A);
  drawFrame(5, 10, 9, 10, 0x0A);
  drawFrame(5, 10, 4, 20, 0x0A);
  EXPECT_TRUE(t.display->log.empty());
}

TEST(DrawFrame, SmallestFrameIsFourCorners) {
  TestMachine t(sized(25, 80));
  drawFrame(5, 10, 6, 11, 0x0A);
  EXPECT_EQ(frameRows(t, 5, 6, 10, 11), "++\n++\n");
  EXPECT_EQ(t.shownChar(5, 10), 0x01);
  EXPECT_EQ(t.shownChar(5, 11), 0x02);
  EXPECT_EQ(t.shownChar(6, 10), 0x03);
  EXPECT_EQ(t.shownChar(6, 11), 0x04);
}

TEST(DrawFrame, FortyThreeColumnBoxBlanksItsInteriorInOneAttribute) {
  TestMachine t(sized(25, 80));
  for (int r = 3; r <= 7; ++r) t.m.vram[r * 80 + 20] = 0x4E41;  // something to blank
  drawFrame(3, 0, 7, 42, 0x0A);
  const std::string middle = "|" + [] {
    std::string s;
    for (int i = 0; i < 41; ++i) s += "·";
    return s;
  }() + "|\n";
  EXPECT_EQ(frameRows(t, 3, 7, 0, 42), "+" + std::string(41, '-') + "+\n" + middle + middle +
                                           middle + "+" + std::string(41, '-') + "+\n");
  for (int r = 3; r <= 7; ++r)
    for (int c = 0; c <= 42; ++c) ASSERT_EQ(t.shownAttr(r, c), 0x0A) << r << "," << c;
  EXPECT_EQ(t.shownAttr(3, 43), 0x07);
}

TEST(DrawFrame, TooWideForTheLineBufferIsRefused) {
  TestMachine t(sized(25, 200));
  drawFrame(1, 0, 4, 127, 0x0A);
  EXPECT_TRUE(t.display->log.empty());
  drawFrame(1, 0, 4, 126, 0x0A);
  EXPECT_EQ(t.shownChar(1, 126), 0x02);
}

TEST(PaintRows, RightIsExclusiveAndCharactersStay) {
  TestMachine t(sized(25, 80));
  t.m.vram[4 * 80 + 3] = 0x0741;
  paintRows(4, 3, 4, 25, 0x07 << 4);
  EXPECT_EQ(t.shownAttr(4, 3), 0x70);
  EXPECT_EQ(t.shownChar(4, 3), 'A');
  EXPECT_EQ(t.shownAttr(4, 24), 0x70);
  EXPECT_EQ(t.vramAttr(4, 25), 0x07);
  EXPECT_EQ(t.display->log.size(), 1u);
  paintRows(1, 0, 22, 80, 0x10);
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(t.shownAttr(r, 79), 0x10);
  EXPECT_EQ(t.shownAttr(23, 0), 0x07);
  const size_t before = t.display->log.size();
  paintRows(5, 0, 4, 80, 0x10);
  paintRows(5, 10, 5, 10, 0x10);
  EXPECT_EQ(t.display->log.size(), before);
}

}  // namespace
}  // namespace kombalt
