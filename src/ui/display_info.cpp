#include "ui/display_info.h"

#include <cstdio>

#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "screen/screen_context.h"
#include "ui/frames.h"

namespace kombalt {
namespace {

constexpr char kTitle[] = "KOMBALT V-TEXT Benchmark by M.Quellbar";
// ﾋﾞﾃﾞｵﾓｰﾄﾞ %02Xh   %d字*%d行  %d*%d (34 bytes)
constexpr char kModeScreen[] =
    "\xcb\xde\xc3\xde\xb5\xd3\xb0\xc4\xde %02Xh   %d\x8e\x9a*%d\x8ds  %d*%d";
// ﾋﾞﾃﾞｵﾓｰﾄﾞ %02Xh   %d字*%d行   解像度 %d*%d (43 bytes)
constexpr char kModeReport[] =
    "\xcb\xde\xc3\xde\xb5\xd3\xb0\xc4\xde %02Xh   %d\x8e\x9a*%d\x8ds   \x89\xf0\x91\x9c\x93x "
    "%d*%d\x0a";
// 表示ﾌｫﾝﾄ 半角:%d*%d 全角:%d*%d (30 bytes)
constexpr char kFontScreen[] =
    "\x95\x5c\x8e\xa6\xcc\xab\xdd\xc4 \x94\xbc\x8ap:%d*%d \x91S\x8ap:%d*%d";
// 表示ﾌｫﾝﾄ 半角:%d*%d 全角:%d*%d (31 bytes)
constexpr char kFontReport[] =
    "\x95\x5c\x8e\xa6\xcc\xab\xdd\xc4 \x94\xbc\x8ap:%d*%d \x91S\x8ap:%d*%d\x0a";

}  // namespace

char modeInfoLine[60];
char fontInfoLine[60];

Resolution resolutionFor(int pixelRows, int rows) {
  if (pixelRows <= 400) return {640, 400};
  if (pixelRows <= 480) return {640, 480};
  if (pixelRows <= 600) return {800, 600};
  if (pixelRows <= 768) return {1024, 768};
  if (pixelRows <= 1024 && rows > 42) return {768, 1024};
  return {1280, 1024};
}

int16_t kanjiHeightFor(int16_t fontHeight) {
  return (fontHeight == 28 || fontHeight == 30) ? int16_t(24) : fontHeight;
}

void showDisplayInfo(int16_t row, int16_t col) {
  screenInit();
  const int16_t statusLines = getStatusLineCount();
  lookupVTextFont(screenContext.columns, int16_t(screenContext.rows + statusLines));
  const int lineCount = screenContext.rows + statusLines;
  const Resolution res =
      resolutionFor(screenContext.rows * screenContext.charHeight, screenContext.rows);
  const int fw = screenContext.fontWidth, fh = screenContext.fontHeight;
  const int kanjiHeight = kanjiHeightFor(screenContext.fontHeight);
  const unsigned mode = unsigned(screenContext.videoMode);

  setCursorShape(0);
  drawFrame(int16_t(row - 1), col, int16_t(row + 3), int16_t(col + 42), 0x0A);
  biosPutString(row, int16_t(col + 2), kTitle, 0x0E);
  setCursor(int16_t(row + 1), int16_t(col + 2));
  setTextColor(0x0F);
  cursorPrintf(kModeScreen, mode, screenContext.columns, lineCount, res.width, res.height);
  snprintf(modeInfoLine, sizeof modeInfoLine, kModeReport, mode, screenContext.columns, lineCount,
           res.width, res.height);
  setCursor(int16_t(row + 2), int16_t(col + 2));
  cursorPrintf(kFontScreen, fw, fh, 2 * fw, kanjiHeight);
  snprintf(fontInfoLine, sizeof fontInfoLine, kFontReport, fw, fh, 2 * fw, kanjiHeight);
}

}  // namespace kombalt
