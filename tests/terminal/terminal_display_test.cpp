#include "terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <random>

#include "screen/bios_text.h"
#include "screen/screen_context.h"
#include "screen/vram_ops.h"
#include "support/vterm_rig.h"
#include "terminal/terminal_session.h"

namespace kombalt {
namespace {

using terminal::TerminalCaps;
using testing::VtermRig;

// "日本語" and friends in Shift-JIS.
const char kNihongo[] = "\x93\xfa\x96\x7b\x8c\xea";      // 日本語
const char kBoxAndGreek[] = "\x84\x9f\x83\xbf\x81\x7d";  // ─ α ± (ambiguous)

TerminalCaps withMargins() {
  TerminalCaps c;
  c.leftRightMargins = true;
  return c;
}

#define EXPECT_SCREENS_AGREE(rig)                             \
  do {                                                        \
    EXPECT_EQ((rig).mismatches(), "");                        \
    EXPECT_TRUE((rig).cursorAgrees());                        \
    EXPECT_EQ(testing::checkRendererBytes((rig).sent()), ""); \
  } while (0)

TEST(TerminalDisplay, PowerOnScreenAndGlyphsOfSingleBytes) {
  VtermRig rig(24, 80);
  biosPutString(0, 0, "\x01\x06\x02\x05\x1b\x0a\x7f\xb1\xdf~\\", 0x1E);
  biosPutString(1, 0, "\x03\x06\x04", 0x0A);
  EXPECT_SCREENS_AGREE(rig);
}

TEST(TerminalDisplay, DoubleByteTextIsWideAndAmbiguousPairsAreFollowedByABlank) {
  VtermRig rig(24, 80);
  biosPutString(2, 3, kNihongo, 0x1F);
  biosPutString(3, 3, kBoxAndGreek, 0x1F);
  biosPutString(4, 0, "\xf0\x40", 0x07);      // user-defined area: a wide stand-in
  biosPutString(5, 79, "\x93", 0x07);         // a lead byte in the last column
  biosPutString(6, 0, "\x81\x20\x82", 0x07);  // no valid trail
  EXPECT_SCREENS_AGREE(rig);
}

TEST(TerminalDisplay, RedrawsInsideACharacterAreWidened) {
  VtermRig rig(24, 80);
  vramPutString(1, 10, kNihongo, 0x1F);
  vramRefreshAll();
  // Overwrite the trail byte of 本 with a letter: 本 is gone, and so is half of nothing else.
  vramPutString(1, 13, "x", 0x4E);
  vramRefreshColumns(13, 1);
  EXPECT_SCREENS_AGREE(rig);
  // A redraw of only the right half of a pair shows the whole pair.
  vramPutString(1, 12, kNihongo, 0x2F);
  paintAttrRow(1, 13, 1, 0x2F);
  EXPECT_SCREENS_AGREE(rig);
  // A lead byte written before a pair shifts the pairing of the rest of the row.
  vramPutString(1, 11, "\x93", 0x1F);
  vramRefreshColumns(11, 1);
  EXPECT_SCREENS_AGREE(rig);
}

TEST(TerminalDisplay, FullWidthScrollsUseTheRegionAndPaintTheOpenedLine) {
  VtermRig rig(25, 80);
  for (int r = 0; r < 25; ++r) {
    char label[6];
    formatLineNumber(label, r + 1);
    vramPutNumberedLine(int16_t(r), 0, label, kNihongo, 0x1A, 0x1F, 0x1E);
  }
  vramRefreshAll();
  rig.sent().clear();
  biosScrollUp(1, 0, 23, 80, 0x1F);
  EXPECT_NE(rig.sent().find("\x1b[2;24r"), std::string::npos);
  EXPECT_NE(rig.sent().find("\x1b[S"), std::string::npos);
  biosScrollDown(1, 0, 23, 80, 0x10);
  EXPECT_SCREENS_AGREE(rig);
  EXPECT_EQ(rig.sent().find("\x1b[s"), std::string::npos) << "CSI s must never be sent";
}

class NarrowScroll : public ::testing::TestWithParam<bool> {};

TEST_P(NarrowScroll, RightPaneScrollsWithOrWithoutMargins) {
  VtermRig rig(24, 80, GetParam() ? withMargins() : TerminalCaps{});
  for (int r = 0; r < 24; ++r) {
    vramPutString(int16_t(r), 0, "\x88\x9f\x88\xa0 left pane text", 0x1F);
    vramPutString(int16_t(r), 40, "\x05", 0x1F);
    vramPutString(int16_t(r), 39, "\x93\xfa", 0x1E);  // a character across the divider
    vramPutString(int16_t(r), 41, r % 2 ? kNihongo : kBoxAndGreek, 0x1F);
  }
  vramRefreshAll();
  rig.sent().clear();
  biosScrollUp(1, 41, 22, 80, 0x1F);
  biosScrollDown(1, 0, 22, 39, 0x1F);
  biosScrollUp(1, 40, 22, 80, 0x1F);  // the window starts inside the character at 39
  EXPECT_SCREENS_AGREE(rig);
  EXPECT_EQ(rig.sent().find("\x1b[42;80s") != std::string::npos, GetParam());
  vramRefreshAll();  // a whole-row redraw after narrowed margins
  EXPECT_SCREENS_AGREE(rig);
}

// xterm and mlterm keep the cursor on a narrowed right margin after printing into it.
TEST(TerminalDisplay, AGlyphInTheRightMarginColumnIsFollowedByACursorMove) {
  VtermRig rig(24, 80, withMargins());
  for (int r = 0; r < 24; ++r) biosPutString(int16_t(r), 0, "left pane", 0x1F);
  biosScrollUp(1, 0, 22, 39, 0x1F);  // margins 1 to 40
  biosPutString(3, 30, "0123456789", 0x1F);
  biosPutString(3, 40, "ABC", 0x1E);
  biosPutString(4, 38, "\x93\xfa", 0x1F);  // a wide glyph ending on the margin
  biosPutString(4, 40, "x", 0x1F);
  EXPECT_EQ(testing::checkMarginPrints(rig.sent(), 80), "");
  EXPECT_SCREENS_AGREE(rig);
}

// Two prints in two steps, the first ending on a narrowed right margin: xterm keeps its cursor
// on the margin column, so the second needs a cursor move of its own.
TEST(TerminalDisplay, APrintEndingOnTheRightMarginLeavesTheCursorUnknown) {
  VtermRig rig(24, 80, withMargins());
  setCursorShape(0);  // hidden: nothing puts the cursor anywhere between the steps
  for (int r = 0; r < 24; ++r) biosPutString(int16_t(r), 0, "left pane", 0x1F);
  biosScrollUp(1, 0, 22, 39, 0x1F);  // margins 1 to 40
  rig.sent();                        // each in a step of its own
  biosPutString(3, 30, "0123456789", 0x1F);
  rig.sent();
  biosPutString(3, 40, "ABC", 0x1E);
  EXPECT_EQ(testing::checkMarginPrints(rig.sent(), 80), "");
  EXPECT_SCREENS_AGREE(rig);
}

// After the renderer forgets its picture the terminal may show anything: a row redrawn in two
// halves sends both, even where the picture agreed with the VRAM.
TEST(TerminalDisplay, AForgottenRowIsSentWholeThoughRedrawnInHalves) {
  VtermRig rig(24, 80);
  for (int16_t r = 0; r < 24; ++r) biosPutString(r, 0, std::string(80, 'a').c_str(), 0x1F);
  rig.sent();
  rig.write("\x1b[6;1H" + std::string(80, 'z'));  // another program wrote over row 5
  forgetShownScreen();
  vramRefreshColumns(0, 40);
  vramRefreshColumns(40, 40);
  EXPECT_SCREENS_AGREE(rig);
}

// A terminal one row smaller than the VRAM: a window down to the VRAM's last row reaches past the
// terminal, so it cannot be scrolled natively there; the rows that fit are drawn afresh.
TEST(TerminalDisplay, AWindowPastTheTerminalsLastRowIsNotScrolledNatively) {
  VtermRig rig(25, 80);
  for (int r = 0; r < 25; ++r) {
    char text[16];
    snprintf(text, sizeof text, "row %02d", r);
    biosPutString(int16_t(r), 0, text, 0x1F);
  }
  vterm_set_size(rig.vt, 24, 80);
  rig.display->setTerminalSize(24, 80);
  rig.display->requestRepaint();
  setCursor(0, 0);
  rig.sent().clear();
  biosScrollUp(1, 0, 24, 80, 0x1F);  // rows 1 to 24: the VRAM's last row is off the terminal
  rig.display->flush(terminal::FlushReason::Stamp);
  EXPECT_EQ(rig.sent().find("\x1b[S"), std::string::npos) << "scrolled natively";
  for (int r = 0; r < 24; ++r) {
    VTermScreenCell cell{};
    std::string shown;
    for (int c = 0; c < 6; ++c) {
      vterm_screen_get_cell(rig.screen, VTermPos{r, c}, &cell);
      shown += char(cell.chars[0] ? cell.chars[0] : ' ');
    }
    EXPECT_EQ(shown, testing::shownText(rig.t, r, 0, 6)) << "row " << r;
  }
}

// A repaint (a resize with no change, a resume) after a left-pane scroll: xterm keeps the old
// margins through CSI ? 69 h and CSI r, so the repaint must set them explicitly.
TEST(TerminalDisplay, ARepaintResetsTheMargins) {
  VtermRig rig(24, 80, withMargins());
  for (int r = 0; r < 24; ++r)
    biosPutString(int16_t(r), 0, std::string(80, char('a' + r % 26)).c_str(), 0x1F);
  biosScrollUp(1, 0, 22, 39, 0x1F);
  const size_t before = rig.sent().size();
  rig.display->requestRepaint();
  setCursor(5, 5);
  EXPECT_EQ(testing::checkMarginPrints(rig.sent().substr(before), 80), "");
  EXPECT_NE(rig.sent().find("\x1b[1;80s", before), std::string::npos);
  EXPECT_SCREENS_AGREE(rig);
}

// A terminal smaller than the VRAM shows its top-left part; rows and columns past its edge are
// not drawn onto its last row and column.
TEST(TerminalDisplay, ARepaintOnAShrunkTerminalDrawsOnlyWhatFits) {
  VtermRig rig(24, 80);
  for (int r = 0; r < 24; ++r) {
    char text[81];
    snprintf(text, sizeof text, "row %02d %s", r, std::string(72, char('a' + r)).c_str());
    biosPutString(int16_t(r), 0, text, uint8_t(0x10 + r % 7));
  }
  vterm_set_size(rig.vt, 20, 60);
  rig.display->setTerminalSize(20, 60);
  rig.display->requestRepaint();
  setCursor(22, 70);  // off the small terminal
  biosScrollUp(1, 0, 22, 80, 0x1F);
  biosPutString(21, 0, "row 21 again", 0x1E);
  rig.display->flush(terminal::FlushReason::Stamp);
  for (int r = 0; r < 20; ++r) {
    VTermScreenCell cell{};
    std::string shown;
    for (int c = 0; c < 6; ++c) {
      vterm_screen_get_cell(rig.screen, VTermPos{r, c}, &cell);
      shown += char(cell.chars[0]);
    }
    EXPECT_EQ(shown, testing::shownText(rig.t, r, 0, 6)) << "row " << r;
    vterm_screen_get_cell(rig.screen, VTermPos{r, 59}, &cell);
    EXPECT_EQ(cell.chars[0], uint32_t(rig.t.shownChar(r, 59))) << "row " << r << ", column 59";
  }
  // Grown past the VRAM: all of it comes back, and what lies outside it is cleared.
  vterm_set_size(rig.vt, 26, 90);
  rig.write("\x1b[25;1Hstale\x1b[3;85Hstale");
  rig.display->setTerminalSize(26, 90);
  rig.display->requestRepaint();
  setCursor(2, 2);
  EXPECT_SCREENS_AGREE(rig);
  VTermScreenCell cell{};
  vterm_screen_get_cell(rig.screen, VTermPos{24, 0}, &cell);
  EXPECT_EQ(cell.chars[0], 0u) << "below the VRAM";
  vterm_screen_get_cell(rig.screen, VTermPos{2, 84}, &cell);
  EXPECT_EQ(cell.chars[0], 0u) << "right of the VRAM";
}

INSTANTIATE_TEST_SUITE_P(Margins, NarrowScroll, ::testing::Bool(), [](const auto& p) {
  return std::string(p.param ? "margins" : "noMargins");
});

TEST(TerminalDisplay, ChangedDacEntriesShowAs24BitAndDefaultsAsTheTerminalsOwn) {
  VtermRig rig(24, 80);
  paintAttrRow(5, 0, 80, 0x1F);
  rig.sent().clear();
  setDacColor(getPaletteRegister(1), 0, 0, 0x16);  // the run's darker blue
  EXPECT_SCREENS_AGREE(rig);
  EXPECT_NE(rig.sent().find("48;2;0;0;89"), std::string::npos);
  // The darker blue, 22 of 63, shows as 89 of 255; white stays the terminal's own colour 15.
  VTermScreenCell cell{};
  vterm_screen_get_cell(rig.screen, VTermPos{5, 3}, &cell);
  ASSERT_TRUE(VTERM_COLOR_IS_RGB(&cell.bg));
  EXPECT_EQ(int(cell.bg.rgb.red), 0);
  EXPECT_EQ(int(cell.bg.rgb.green), 0);
  EXPECT_EQ(int(cell.bg.rgb.blue), 89);
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
  EXPECT_EQ(int(cell.fg.indexed.idx), 15);
  setDacColor(getPaletteRegister(1), 0, 0, 42);
  EXPECT_SCREENS_AGREE(rig);
}

TEST(TerminalDisplay, WideAmbiguousTerminalsGetNarrowStandInsAndNoBlank) {
  TerminalCaps wide;
  wide.wideAmbiguous = true;
  testing::VtermRig rig(24, 80, wide);
  setCursorShape(0);
  rig.sent().clear();
  biosPutString(0, 0,
                "\x01\x05\x84\x9f"
                "a",
                0x07);
  EXPECT_EQ(rig.sent(),
            "+|\xe2\x94\x80"
            "a");  // ┌ │ as + |, and ─ alone fills two columns
}

// A row the terminal shows already costs nothing; one that differs goes in runs of its differing
// cells: the unchanged cells between two runs go again only where they take no more bytes than
// the cursor move over them.
TEST(TerminalDisplay, OnlyWhatDiffersFromThePictureIsSent) {
  VtermRig rig(24, 80);
  setCursorShape(0);
  for (int16_t r = 0; r < 24; ++r) vramPutString(r, 0, kNihongo, uint8_t(0x10 + r % 7));
  vramRefreshAll();
  rig.sent().clear();
  vramRefreshAll();
  EXPECT_EQ(rig.sent(), "") << "nothing changed";
  vramPutString(3, 20, "ab", 0x12);
  vramPutString(3, 40, "c", 0x12);
  vramRefreshRows(0, 23);
  EXPECT_EQ(rig.sent(), "\x1b[4;21Hab\x1b[4;41Hc") << "18 blanks between take more than CUP";
  rig.sent().clear();
  vramPutString(3, 20, "de", 0x12);
  vramPutString(3, 28, "f", 0x12);
  vramRefreshRows(0, 23);
  EXPECT_EQ(rig.sent(), "\x1b[4;21Hde\x1b[37;40m      \x1b[32;44mf")
      << "six blanks between take less than CUP: one run, in the colours they had before";
  rig.sent().clear();
  vramPutString(5, 3, "\x82\xa0", 0x15);  // the trail of 本 becomes the lead of a new pair
  vramRefreshRow(5);
  EXPECT_SCREENS_AGREE(rig);
}

// The blanks of the row a scroll opened go only where the redraw of the same step did not send
// them; without such a redraw, at the step's end. One write a step.
TEST(TerminalDisplay, TheOpenedRowIsPaintedOnlyWhereNoRedrawOfTheStepSendsIt) {
  VtermRig rig(25, 80);
  setCursorShape(0);
  for (int16_t r = 0; r < 25; ++r) vramPutString(r, 0, kNihongo, 0x1F);
  vramRefreshAll();
  rig.sent().clear();
  const int writes = rig.writes;
  biosScrollUp(1, 0, 23, 80, 0x1F);
  vramPutString(23, 0, "new line", 0x1F);
  vramRefreshRow(23);
  endStep();
  EXPECT_EQ(rig.writes, writes + 1) << "one write for the step";
  EXPECT_EQ(rig.sent(), "\x1b[2;24r\x1b[S\x1b[24Hnew line" + std::string(72, ' '));
  EXPECT_SCREENS_AGREE(rig);
  rig.sent().clear();
  biosScrollDown(1, 0, 23, 80, 0x1E);  // no redraw follows: the blanks at the step's end
  endStep();
  EXPECT_EQ(rig.sent(), "\x1b[T\x1b[2H\x1b[93m" + std::string(80, ' '));
  EXPECT_SCREENS_AGREE(rig);
}

// A terminal set for CJK widths that never answered the width probe draws every ambiguous glyph
// wide: none is in the last column and each is followed by a cursor move, so nothing wraps and
// the last row never scrolls the screen.
TEST(TerminalDisplay, AnUnansweredWidthProbeLetsNothingWrapOrScroll) {
  TerminalCaps unsure;
  unsure.ambiguousUnsure = true;
  VtermRig rig(24, 80, unsure);
  rig.widenAmbiguous = true;
  setCursorShape(0);
  biosPutString(0, 0, "the top row stays", 0x07);
  // Single-cell glyphs and one-column pairs up to the last column of the last two rows.
  const char line[] = "\x05\x06\x01\x84\x9f\x83\xbf\x05\x06\x02\x81\x7d\x05\x06\x03\x04\x05";
  biosPutString(23, int16_t(80 - (sizeof line - 1)), line, 0x1F);
  biosPutString(22, 77, "\x05\x84\x9f", 0x1F);  // a pair in the last two columns
  vramPutString(23, 0, "\x05\x05\x05", 0x1A);
  vramRefreshRow(23);
  rig.sent();
  VTermScreenCell cell{};
  std::string top;
  for (int c = 0; c < 17; ++c) {
    vterm_screen_get_cell(rig.screen, VTermPos{0, c}, &cell);
    top += char(cell.chars[0]);
  }
  EXPECT_EQ(top, "the top row stays") << "the screen scrolled";
  EXPECT_EQ(testing::checkRendererBytes(rig.sent()), "");
}

TEST(TerminalDisplay, IndAndRiServeWhereScrollUpAndDownAreMissing) {
  TerminalCaps noScrollUpDown;
  noScrollUpDown.scrollUpDown = false;
  VtermRig rig(25, 80, noScrollUpDown);
  for (int r = 0; r < 25; ++r) biosPutString(int16_t(r), 0, kNihongo, uint8_t(0x10 + r % 7));
  rig.sent().clear();
  biosScrollUp(1, 0, 23, 80, 0x1F);
  biosScrollDown(1, 0, 23, 80, 0x1E);
  EXPECT_EQ(rig.sent().find("\x1b[S"), std::string::npos);
  EXPECT_NE(rig.sent().find("\x1b"
                            "D"),
            std::string::npos);
  EXPECT_NE(rig.sent().find("\x1b"
                            "M"),
            std::string::npos);
  EXPECT_SCREENS_AGREE(rig);
}

// A loop over all 256 attributes catches a swapped colour order at once.
TEST(TerminalDisplay, EveryAttributeShowsItsTwoColours) {
  VtermRig rig(24, 80);
  for (int a = 0; a < 256; ++a)
    biosPutString(int16_t(a / 16), int16_t((a % 16) * 2), "ab", uint8_t(a));
  EXPECT_SCREENS_AGREE(rig);
}

TEST(TerminalDisplay, SgrIsSentOnlyForTheHalfThatChanged) {
  VtermRig rig(24, 80);
  biosPutString(0, 0, "a", 0x1F);
  rig.sent().clear();
  biosPutString(0, 1, "b", 0x1E);
  EXPECT_EQ(rig.sent(), "\x1b[93mb");  // the cursor is already behind it
  rig.sent().clear();
  biosPutString(0, 2, "c", 0x4E);
  EXPECT_EQ(rig.sent(), "\x1b[41mc");
}

TEST(TerminalDisplay, CursorMovesOnlyWhereNeededAndHidesWithShapeZero) {
  VtermRig rig(24, 80);
  setCursorShape(0);
  rig.sent().clear();
  vramPutString(3, 0, "abc", 0x07);
  vramRefreshRow(3);
  vramRefreshRow(4);
  EXPECT_EQ(rig.sent(), "\x1b[4Habc") << "only what differs from what the terminal shows";
  setCursorShape(1);
  setCursor(7, 9);
  rig.sent();
  EXPECT_TRUE(rig.cursorVisible);
  EXPECT_SCREENS_AGREE(rig);
}

// Cells are data: whatever bytes they hold, the terminal only ever gets glyphs.
TEST(TerminalDisplay, HostileCellContentChangesNoTerminalState) {
  VtermRig rig(24, 80);
  const char* hostile[] = {
      "\x1b]0;pwned\x07",
      "\x1b]52;c;ZXZpbA==\x07",
      "\x1b[?7h\x1b[?25l\x1b[31m",
      "\x9b"
      "2J\x9d"
      "0;t\x9c",
      "\x1bP+q\x1b\\",
      "\x1b[6n\x1b[c\x1b[5n",
      "\x81\x1b\x82\x0d\x0a\x08\x07",
  };
  int row = 0;
  for (const char* h : hostile) {
    biosPutString(int16_t(row++), 0, h, 0x07);
    vramPutString(int16_t(row), 0, h, 0x1F);
    vramRefreshRow(int16_t(row++));
  }
  EXPECT_SCREENS_AGREE(rig);
  EXPECT_TRUE(rig.propsSet.empty() ||
              std::all_of(rig.propsSet.begin(), rig.propsSet.end(),
                          [](int p) { return p != VTERM_PROP_TITLE && p != VTERM_PROP_ICONNAME; }));
  EXPECT_EQ(rig.answers, "") << "cell content made the terminal answer a query";
}

// Random service sequences on many sizes: libvterm must always show what the memory display does.
struct RandomCase {
  int rows, columns;
  bool margins;
  unsigned seed;
  int steps;
};

void PrintTo(const RandomCase& c, std::ostream* os) {
  *os << c.columns << "x" << c.rows << (c.margins ? " with margins" : "") << ", seed " << c.seed
      << ", " << c.steps << " steps";
}

std::string caseName(const ::testing::TestParamInfo<RandomCase>& p) {
  return std::to_string(p.param.columns) + "x" + std::to_string(p.param.rows) +
         (p.param.margins ? "_margins" : "") + "_seed" + std::to_string(p.param.seed);
}

class RandomServices : public ::testing::TestWithParam<RandomCase> {};

std::string randomText(std::mt19937& rng, int maxLen) {
  static const char* pieces[] = {"\x93\xfa", "\x96\x7b", "\x8c\xea", "\x83\x65", "\x84\xa1",
                                 "\x83\xbf", "\x81\x7d", "\xf0\x40", "\x82\xa0", "a",
                                 "Z",        " ",        "\x05",     "\x1b",     "\x0a",
                                 "\xb1",     "\x81",     "\xe0",     "\x7f",     "\xfd"};
  std::string s;
  const int n = int(rng() % unsigned(maxLen)) + 1;
  while (int(s.size()) < n) s += pieces[rng() % std::size(pieces)];
  return s;
}

TEST_P(RandomServices, LibvtermAgreesWithMemoryDisplay) {
  const RandomCase& c = GetParam();
  VtermRig rig(c.rows, c.columns, c.margins ? withMargins() : TerminalCaps{});
  std::mt19937 rng(c.seed);
  auto pick = [&](int n) { return int16_t(rng() % unsigned(n)); };
  const int16_t R = int16_t(c.rows), C = int16_t(c.columns);
  for (int step = 0; step < c.steps; ++step) {
    const int op = pick(13);
    const size_t before = rig.output.size();
    const std::string text = randomText(rng, C + 10);
    const uint8_t attr = uint8_t(rng());
    switch (op) {
      case 0:
        vramPutString(pick(R), pick(C), text.c_str(), attr);
        break;
      case 1:
        vramPutNumberedLine(pick(R), 0, "  123", text.c_str(), 0x1A, 0x1F, 0x1E);
        break;
      case 2: {
        const int16_t top = pick(R);
        vramRefreshRows(top, int16_t(top + pick(R - top)));
        break;
      }
      case 3: {
        const int16_t col = pick(C);
        vramRefreshColumns(col, int16_t(1 + pick(C - col)));
        break;
      }
      case 4:
        biosPutString(pick(R), pick(C), text.c_str(), attr);
        break;
      case 5:
      case 6: {
        const int16_t top = pick(R), left = pick(C);
        const int16_t bottom = int16_t(top + pick(R - top)),
                      right = pick(4) ? C : int16_t(left + pick(C - left));
        const int16_t l = pick(3) ? int16_t(0) : left;
        if (op == 5)
          biosScrollUp(top, l, bottom, right, attr);
        else
          biosScrollDown(top, l, bottom, right, attr);
        break;
      }
      case 7:
        paintAttrRow(pick(R), pick(C), int16_t(1 + pick(C)), attr);
        break;
      case 8:
        invertAttrRow(pick(R), pick(C), int16_t(1 + pick(C)));
        break;
      case 9:
        setDacColor(int16_t(pick(4) ? 1 : pick(64)), pick(64), pick(64), pick(64));
        break;
      case 10: {
        const int16_t top = pick(R);
        vramScrollUp(top, 0, int16_t(top + pick(R - top)), C, attr);
        vramRefreshAll();
        break;
      }
      case 11:
        setCursorShape(pick(3));
        setCursor(pick(R), pick(C));
        break;
      case 12:
        endStep();
        break;
    }
    // Output is written at step ends and waits: look at the terminal only now and then, so that
    // several calls are gathered into one write, as in a run.
    const std::vector<Cell> shown = rig.display->shownCells();
    for (size_t i = 0; i < rig.t.display->shown.size(); ++i)
      ASSERT_EQ(shown[i], rig.t.display->shown[i]) << "cell " << i << " step " << step;
    if (op != 12 && pick(3) != 0) continue;
    const std::string bad = rig.mismatches(3);
    ASSERT_EQ(bad, "") << "after step " << step << " (operation " << op
                       << "), sent: " << ::testing::PrintToString(rig.sent().substr(before));
    ASSERT_TRUE(rig.cursorAgrees()) << "after step " << step;
  }
  EXPECT_EQ(testing::checkRendererBytes(rig.sent()), "");
  EXPECT_EQ(testing::checkMarginPrints(rig.sent(), c.columns), "");
  EXPECT_EQ(testing::checkNoWrap(rig.sent(), c.columns), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RandomServices,
    ::testing::Values(RandomCase{24, 80, false, 1, 2000}, RandomCase{25, 80, true, 2, 2000},
                      RandomCase{26, 81, true, 8, 2000}, RandomCase{30, 100, false, 3, 1000},
                      RandomCase{43, 132, true, 4, 1000}, RandomCase{60, 200, false, 5, 150},
                      RandomCase{255, 255, true, 6, 40}, RandomCase{255, 255, false, 7, 40},
                      RandomCase{24, 80, true, 100, 3000}, RandomCase{25, 80, false, 101, 3000},
                      RandomCase{26, 81, true, 102, 3000}, RandomCase{30, 100, true, 103, 3000}),
    caseName);

// Every mode the renderer sets is put back by the restore sequence.
TEST(TerminalTeardown, RestoreLeavesNoModeSet) {
  VtermRig rig(24, 80, withMargins());
  setCursorShape(0);
  biosScrollUp(2, 10, 20, 40, 0x1F);
  biosPutString(5, 5, "x", 0x4E);
  setCursor(17, 0);
  rig.write(terminal::TerminalDisplay::restoreSequence(withMargins(), 17, 0));
  VTermValue fg{}, bg{};
  vterm_state_get_penattr(rig.state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(rig.state, VTERM_ATTR_BACKGROUND, &bg);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&fg.color));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&bg.color));
  EXPECT_TRUE(rig.cursorVisible);
  VTermPos pos{};
  vterm_state_get_cursorpos(rig.state, &pos);
  EXPECT_EQ(pos.row, 17);
  EXPECT_EQ(pos.col, 0);
  // Autowrap on: a long line runs on into the next row.
  rig.write("\x1b[18;79Habcd");
  VTermScreenCell cell{};
  vterm_screen_get_cell(rig.screen, VTermPos{18, 1}, &cell);
  EXPECT_EQ(cell.chars[0], uint32_t('d'));
  // No scroll region and no margins mode: CSI s saves the cursor, a line feed at the bottom
  // scrolls the whole screen.
  rig.write("\x1b[1;1Htop\x1b[5;10s\x1b[24;1H\n");
  vterm_screen_get_cell(rig.screen, VTermPos{0, 0}, &cell);
  EXPECT_NE(cell.chars[0], uint32_t('t'));
}

}  // namespace
}  // namespace kombalt

namespace kombalt::terminal {
namespace {

using namespace platform;  // the emulated PC's keys, clock and machine

std::vector<InputEvent> decodeReplies(const std::string& answers) {
  KeyDecoder d;
  std::vector<InputEvent> events;
  d.feed(reinterpret_cast<const uint8_t*>(answers.data()), answers.size(), 1, events);
  return events;
}

TEST(TerminalProbe, LibvtermAnswersThatItHasMargins) {
  testing::VtermRig rig(24, 80);
  rig.answers.clear();
  rig.write(kProbeQuery);
  ASSERT_NE(rig.answers.find("c"), std::string::npos) << "no DA1 answer";
  const TerminalCaps caps = capsFromReplies(decodeReplies(rig.answers));
  EXPECT_TRUE(caps.leftRightMargins) << ::testing::PrintToString(rig.answers);
  EXPECT_FALSE(caps.wideAmbiguous);
  EXPECT_EQ(caps.cursorStyle, 4) << "the steady underline of the power-on cursor";
}

// The restore puts back only what the renderer may have set on this terminal, and the cursor in
// the style the terminal said it had.
TEST(TerminalRestore, SendsOnlyWhatTheTerminalHas) {
  TerminalCaps plain;
  EXPECT_EQ(TerminalDisplay::restoreModes(plain), "\x1b[0m\x1b[r\x1b[0 q\x1b[?25h")
      << "no answer: the terminal's default style";
  TerminalCaps all;
  all.leftRightMargins = all.synchronizedOutput = all.synchronize = true;
  all.cursorStyle = 2;
  EXPECT_EQ(TerminalDisplay::restoreModes(all),
            "\x1b[0m\x1b[?69l\x1b[r\x1b[?2026l\x1b[2 q\x1b[?25h");
  TerminalCaps notAsked = all;
  notAsked.synchronize = false;  // the terminal has it, but --sync was not given
  notAsked.cursorStyle = 6;
  EXPECT_EQ(TerminalDisplay::restoreModes(notAsked), "\x1b[0m\x1b[?69l\x1b[r\x1b[6 q\x1b[?25h");
}

TEST(TerminalProbe, AnswersThatMeanNoMarginsOrWideGlyphs) {
  const std::pair<const char*, TerminalCaps> cases[] = {
      {"\x1b[?69;0$y\x1b[1;2R\x1b[?62c", {.leftRightMargins = false, .wideAmbiguous = false}},
      {"\x1b[?69;4$y\x1b[1;2R\x1b[?62c", {.leftRightMargins = false, .wideAmbiguous = false}},
      // no DECRQM answer at all (tmux, VTE)
      {"\x1b[1;3R\x1b[?1;2c", {.leftRightMargins = false, .wideAmbiguous = true}},
      {"\x1b[?69;2$y\x1b[1;2R\x1b[?64c", {.leftRightMargins = true, .wideAmbiguous = false}},
      {"\x1b[?69;2$y\x1b[?64c", {.leftRightMargins = true, .ambiguousUnsure = true}},
  };
  for (const auto& [answers, expected] : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(answers)));
    const TerminalCaps caps = capsFromReplies(decodeReplies(answers));
    EXPECT_EQ(caps.leftRightMargins, expected.leftRightMargins);
    EXPECT_EQ(caps.wideAmbiguous, expected.wideAmbiguous);
    EXPECT_EQ(caps.ambiguousUnsure, expected.ambiguousUnsure) << "no cursor report";
  }
}

}  // namespace
}  // namespace kombalt::terminal
