/*
 * Checks the emulated PC under the screen code: its power-on state, its BIOS data area and clocks,
 * and how its video services treat bad positions and sizes. The services take no machine argument,
 * so a TestMachine has to exist before the first call. Tests then read results back from the
 * machine's fields, the BIOS data or the display's log. The SystemClock tests use the real clock
 * and need no machine.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/bios_data.h"
#include "platform/video.h"
#include "support/test_machine.h"

namespace kombalt::platform {
namespace {

using kombalt::testing::sized;
using kombalt::testing::TestMachine;

TEST(PowerOn, VgaPaletteAndDacDefaults) {
  TestMachine t;
  const uint8_t regs[16] = {0,    1,    2,    3,    4,    5,    0x14, 7,
                            0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  const Rgb6 colours[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(videoReadPaletteRegister(c), regs[c]);
    uint8_t r, g, b;
    // The DAC is indexed by the palette register's value, not by the colour number: colour 6 goes
    // through entry 0x14 to brown (42, 21, 0).
    videoReadDac(regs[c], r, g, b);
    EXPECT_EQ((Rgb6{r, g, b}), colours[c]);
  }
  EXPECT_EQ(t.m.cursorRow, 0);
  EXPECT_EQ(t.m.cursorCol, 0);
}

TEST(PowerOn, ModeFollowsTheSizeAndSizesAreCapped) {
  struct Case {
    int rows, columns, gotRows, gotColumns;
    uint8_t mode;
  };
  // Among these sizes 25x80 alone gives mode 0x03; the others give 0x70 from 80 columns up and
  // 0x07 below. Each side is held to 1 to 255, so rows less one still fits its byte.
  const Case cases[] = {{25, 80, 25, 80, 0x03}, {24, 80, 24, 80, 0x70}, {60, 132, 60, 132, 0x70},
                        {20, 60, 20, 60, 0x07}, {25, 79, 25, 79, 0x07}, {300, 400, 255, 255, 0x70},
                        {0, 0, 1, 1, 0x07}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.columns);
    TestMachine t(sized(c.rows, c.columns));
    EXPECT_EQ(t.m.rows, c.gotRows);
    EXPECT_EQ(t.m.columns, c.gotColumns);
    EXPECT_EQ(bdaReadByte(bda::kVideoMode), c.mode);
    EXPECT_EQ(bdaReadByte(bda::kRowsLessOne), c.gotRows - 1);
    EXPECT_EQ(bdaReadByte(bda::kColumns), c.gotColumns);
  }
}

TEST(BiosData, TickWordsComeFromTheClock) {
  TestMachine t;
  t.clock.ticks = 0x0012ABCD;
  EXPECT_EQ(bdaReadWord(bda::kTicksLow), 0xABCD);
  EXPECT_EQ(bdaReadWord(bda::kTicksHigh), 0x0012);
  t.clock.ticks = kTicksPerDay - 1;
  t.clock.ticksPerRead = 1;
  // Called for its effect: the read moves the fake clock on by ticksPerRead, and a full day wraps
  // to 0.
  t.clock.ticksSinceMidnight();
  EXPECT_EQ(t.clock.ticks, 0u) << "the count goes back to 0 at midnight";
}

TEST(BiosData, DateAndTimeComeFromTheClock) {
  TestMachine t;
  t.clock.date = DateTime{2027, 1, 2, 3, 4, 5, 6};
  const DateTime d = dosDateTime();
  EXPECT_EQ(d.year, 2027);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 2);
  EXPECT_EQ(d.hour, 3);
  EXPECT_EQ(d.hundredths, 6);
}

// 1573040 ticks a day: the count follows the local time of day at about 18.2 a second.
TEST(SystemClock, TicksFollowTheTimeOfDay) {
  SystemClock clock;
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  const double expected = seconds * kTicksPerDay / 86400.0;
  const double ticks = clock.ticksSinceMidnight();
  // Close to midnight the real count may already have wrapped to 0, far from the expected value.
  if (expected + 40 > kTicksPerDay) GTEST_SKIP() << "too close to midnight";
  EXPECT_NEAR(ticks, expected, 40.0) << "about two seconds either way";
}

TEST(SystemClock, TicksStayWithinADayAndMicrosecondsRunOn) {
  SystemClock clock;
  const uint64_t a = clock.monotonicMicros();
  EXPECT_LT(clock.ticksSinceMidnight(), kTicksPerDay);
  const DateTime d = clock.now();
  EXPECT_GE(d.year, 2000);
  EXPECT_LE(d.hundredths, 99);
  EXPECT_GE(clock.monotonicMicros(), a);
}

// Whatever a caller passes, the services stay inside the VRAM and the caller's buffer.
TEST(VideoServices, ClipToTheScreen) {
  TestMachine t(sized(3, 4));
  const uint8_t pairs[40] = {'x', 7, 'x', 7, 'x', 7, 'x', 7, 'x', 7, 'x', 7, 'x', 7, 'x', 7,
                             'x', 7, 'x', 7, 'x', 7, 'x', 7, 'x', 7, 'x', 7, 'x', 7, 'x', 7};
  // (2, 2) is cell 10 of 12, so 2 of the 20 cells fit and the rest are dropped.
  videoWriteCells(2, 2, pairs, 20);
  EXPECT_EQ(t.shown(2, 2), "··xx\n");
  videoWriteCells(-1, 0, pairs, 4);
  videoWriteCells(0, 4, pairs, 4);
  uint8_t out[8] = {};
  videoReadCells(2, 3, out, 4);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(out[2], 0);
  // Cell 11 is the last, so 1000 is cut to 1. A start outside the VRAM draws nothing, even at -1,
  // where later cells would be inside; the log holds just the first write and this redraw.
  videoRedraw(t.m.vram.data() + 11, 1000);
  videoRedraw(t.m.vram.data() + 12, 1);
  videoRedraw(t.m.vram.data() - 1, 4);
  ASSERT_EQ(t.display->log.size(), 2u);
  EXPECT_EQ(t.display->log[1].count, 1);
  videoScroll(true, 0x1F, -5, -5, 100, 100);
  EXPECT_EQ(t.shown(0, 2), "····\n··xx\n····\n");
  videoSetCursor(40, -3);
  EXPECT_EQ(t.m.cursorRow, 2);
  EXPECT_EQ(t.m.cursorCol, 0);
}

TEST(VideoServices, TeletypeOnTheLastCellMovesTheScreenUp) {
  TestMachine t(sized(2, 2));
  const uint8_t text[] = {'a', 'b', 'c'};
  videoWriteString(0, 0, 0x1E, text, 3);
  videoSetCursor(1, 1);
  // The screen holds ab over c and a blank. The z fills the blank, the cursor runs past the end,
  // and the lower row moves up.
  videoTeletype('z');
  EXPECT_EQ(t.shown(0, 1), "cz\n··\n");
}

}  // namespace
}  // namespace kombalt::platform
