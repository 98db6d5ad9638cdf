#include "ui/display_info.h"

#include <gtest/gtest.h>

#include "screen/bios_text.h"
#include "screen/screen_context.h"
#include "screen/vram_ops.h"
#include "support/test_machine.h"

namespace kombalt {
namespace {

using testing::shownText;
using testing::sized;
using testing::sjis;
using testing::TestMachine;

TEST(DisplayInfo, ResolutionTable) {
  struct Case {
    int rows, height;
    Resolution expected;
  };
  const Case cases[] = {
      {25, 16, {640, 400}},  {30, 16, {640, 480}},   {25, 19, {640, 480}},  {30, 20, {800, 600}},
      {401, 1, {640, 480}},  {481, 1, {800, 600}},   {601, 1, {1024, 768}}, {400, 1, {640, 400}},
      {600, 1, {800, 600}},  {37, 16, {800, 600}},   {48, 16, {1024, 768}}, {42, 24, {1280, 1024}},
      {64, 16, {768, 1024}}, {50, 24, {1280, 1024}}, {43, 18, {768, 1024}}, {43, 17, {1024, 768}}};
  for (const Case& c : cases) {
    const Resolution r = resolutionFor(c.rows * c.height, c.rows);
    EXPECT_EQ(r.width, c.expected.width) << c.rows << "x" << c.height;
    EXPECT_EQ(r.height, c.expected.height) << c.rows << "x" << c.height;
  }
}

TEST(DisplayInfo, KanjiHeight) {
  const std::pair<int16_t, int16_t> cases[] = {{28, 24}, {30, 24}, {24, 24}, {16, 16}, {19, 19}};
  for (auto [half, full] : cases) EXPECT_EQ(kanjiHeightFor(half), full) << half;
}

struct InfoCase {
  const char* name;
  int rows, charHeight, fontWidth, fontHeight, statusLines;
  const char* modeLine;
  const char* fontLine;
  const char* report;
};

void PrintTo(const InfoCase& c, std::ostream* os) {
  *os << c.name << ": " << c.rows << " rows, char height " << c.charHeight << ", font "
      << c.fontWidth << "x" << c.fontHeight << ", " << c.statusLines << " status lines";
}

class ShowDisplayInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ShowDisplayInfo, BoxLinesAndReportLines) {
  const InfoCase& c = GetParam();
  auto config = sized(c.rows, 80);
  config.charHeight = uint8_t(c.charHeight);
  config.fontWidth = uint8_t(c.fontWidth);
  config.fontHeight = uint8_t(c.fontHeight);
  config.statusLines = uint16_t(c.statusLines);
  TestMachine t(config);
  setTextColor(0x1E);
  showDisplayInfo(4, 19);
  const std::string mode = sjis(c.modeLine), font = sjis(c.fontLine);
  EXPECT_EQ(shownText(t, 4, 21, 38), "KOMBALT V-TEXT Benchmark by M.Quellbar");
  EXPECT_EQ(t.shownAttr(4, 21), 0x0E);
  EXPECT_EQ(shownText(t, 5, 21, int(mode.size()) + 1), mode + " ");
  EXPECT_EQ(t.shownAttr(5, 21), 0x0F);
  EXPECT_EQ(shownText(t, 6, 21, int(font.size())), font);
  EXPECT_EQ(modeInfoLine, sjis(c.report));
  EXPECT_EQ(fontInfoLine, font + "\n");
  // The frame: rows 3 to 7, columns 19 to 61, light green.
  EXPECT_EQ(t.shownChar(3, 19), 0x01);
  EXPECT_EQ(t.shownChar(7, 61), 0x04);
  EXPECT_EQ(t.shownChar(5, 61), 0x05);
  EXPECT_EQ(t.shownAttr(5, 61), 0x0A);
  // Cursor hidden, after the font line; the text colour stays 0Fh for what follows.
  EXPECT_EQ(t.m.cursorShape, 0x2000);
  EXPECT_EQ(t.m.cursorRow, 6);
  EXPECT_EQ(t.m.cursorCol, 21 + int(font.size()));
  clearScreen();
  EXPECT_EQ(t.display->shown[0], 0x0F20);
}

// The box reads the screen afresh: what the context held before does not count.
TEST(DisplayInfo, ReadsTheScreenContextAfresh) {
  TestMachine t(sized(30, 100));
  screenContext.rows = 25;
  screenContext.columns = 80;
  screenContext.videoMode = 0x03;
  showDisplayInfo(4, 29);
  const std::string mode = sjis("ﾋﾞﾃﾞｵﾓｰﾄﾞ 70h   100字*30行");
  EXPECT_EQ(shownText(t, 5, 31, int(mode.size())), mode);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ShowDisplayInfo,
    ::testing::Values(
        InfoCase{"mode03", 25, 19, 8, 19, 0, "ﾋﾞﾃﾞｵﾓｰﾄﾞ 03h   80字*25行  640*480",
                 "表示ﾌｫﾝﾄ 半角:8*19 全角:16*19", "ﾋﾞﾃﾞｵﾓｰﾄﾞ 03h   80字*25行   解像度 640*480\n"},
        InfoCase{"vtext", 30, 16, 12, 28, 0, "ﾋﾞﾃﾞｵﾓｰﾄﾞ 70h   80字*30行  640*480",
                 "表示ﾌｫﾝﾄ 半角:12*28 全角:24*24", "ﾋﾞﾃﾞｵﾓｰﾄﾞ 70h   80字*30行   解像度 640*480\n"},
        InfoCase{"statusLine", 25, 16, 8, 16, 1, "ﾋﾞﾃﾞｵﾓｰﾄﾞ 03h   80字*26行  640*400",
                 "表示ﾌｫﾝﾄ 半角:8*16 全角:16*16", "ﾋﾞﾃﾞｵﾓｰﾄﾞ 03h   80字*26行   解像度 640*400\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kombalt
