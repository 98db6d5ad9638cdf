#include "ui/menu.h"

#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "screen/vram_ops.h"
#include "ui/frames.h"

namespace kombalt {
namespace {

// 【KOMBALT メニュー】 (20 bytes)
constexpr char kMenuTitle[] = "\x81yKOMBALT \x83\x81\x83j\x83\x85\x81[\x81z";
// 【入力ファイル】 (16 bytes)
constexpr char kFileBoxTitle[] =
    "\x81y\x93\xfc\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x81z";

struct MenuEntry {
  const char* key;
  const char* label;
};

const MenuEntry kEntries[8] = {
    {"G", "\x91\xaa\x92\xe8\x92\x86\x8e~"},  // 測定中止
    {"V",
     "\x89\xe6\x96\xca\x95\xaa\x8a\x84\x81y\x8f"
     "c\x81z"},                                                   // 画面分割【縦】
    {"H", "\x89\xe6\x96\xca\x95\xaa\x8a\x84\x81y\x89\xa1\x81z"},  // 画面分割【横】
    {"P", "\x83y\x81[\x83W\x83\x93\x83O\x83\x82\x81[\x83h"},      // ページングモード
    {"S", "\x83X\x83N\x83\x8d\x81[\x83\x8b\x83\x82\x81[\x83h"},   // スクロールモード
    {"D", "\x89\xbc\x91zVRAM\x83\x82\x81[\x83h"},                 // 仮想VRAMモード
    {"B",
     "\x82"
     "a\x82h\x82n\x82r\x83\x82\x81[\x83h"},  // ＢＩＯＳモード
    {"O",
     "\x83t\x83@\x83"
     "C\x83\x8b\x83I\x81[\x83v\x83\x93"},  // ファイルオープン
};

AbortHandler gAbort = nullptr;
bool gAborting = false;
bool gSkipPauses = false;

constexpr uint8_t kFace = 0x70, kKeyLetter = 0x74, kHighlight = 0x07, kChosen = 0x31,
                  kAbortChosen = 0x41;

void paintBand(int16_t top, int16_t left, int16_t item, TextAttr attr) {
  const int16_t row = int16_t(top + 1 + item);
  paintRows(row, int16_t(left + 1), row, int16_t(left + 23), attr);
}

}  // namespace

void setAbortHandler(AbortHandler handler) {
  gAbort = handler;
  gAborting = false;
}

void drawMenuItem(int16_t row, int16_t left, const char* keyText, const char* label) {
  biosPutString(row, int16_t(left + 2), keyText, kKeyLetter);
  biosPutString(row, int16_t(left + 4), label, kFace);
}

void skipMenuPauses(bool skip) {
  gSkipPauses = skip;
}

void abortOnKey() {
  if (uint8_t(readKey()) != 0 && !gAborting && gAbort) {
    // A key during the abort's own menu starts no second abort: it is swallowed.
    gAborting = true;
    gAbort(0);
  }
}

void delayTicks(int16_t ticks) {
  if (gSkipPauses) ticks = 0;
  const TickCount start = readTicks();
  for (;;) {
    abortOnKey();
    // Blocks until a key or the end of the pause; an unmapped extended key reads as 0 above.
    if (ticks <= 0 || !waitForKey(start, TickCount(ticks))) return;
  }
}

void animateMenu(int16_t top, int16_t left, int16_t item) {
  if (item < MenuAbort || item > MenuFileOpen) return;
  uint8_t menuSaveArea[1280];
  saveScreenRect(top, left, int16_t(top + 14), int16_t(left + 40), menuSaveArea);
  drawFrame(top, left, int16_t(top + 9), int16_t(left + 23), kFace);
  biosPutString(top, int16_t(left + 2), kMenuTitle, kFace);
  for (int16_t k = 0; k < 8; ++k)
    drawMenuItem(int16_t(top + 1 + k), left, kEntries[k].key, kEntries[k].label);
  paintBand(top, left, 0, kHighlight);
  if (item == MenuAbort) {
    paintBand(top, left, 0, kAbortChosen);
    delayTicks(20);
    return;  // the abort clears the screen next
  }
  for (int16_t k = 0; k < item; ++k) {
    delayTicks(2);
    paintBand(top, left, k, kFace);
    const int16_t row = int16_t(top + 1 + k);
    paintRows(row, int16_t(left + 2), row, int16_t(left + 3), kKeyLetter);
    paintBand(top, left, int16_t(k + 1), kHighlight);
  }
  if (item == MenuFileOpen) {
    paintBand(top, left, item, kChosen);
    drawFrame(int16_t(top + 11), int16_t(left + 10), int16_t(top + 13), int16_t(left + 32), kFace);
    biosPutString(int16_t(top + 11), int16_t(left + 14), kFileBoxTitle, kFace);
    paintRows(int16_t(top + 12), int16_t(left + 11), int16_t(top + 12), int16_t(left + 31),
              kHighlight);
    delayTicks(4);
    biosPutString(int16_t(top + 12), int16_t(left + 12), "KOMBALT.$$$", kHighlight);
    delayTicks(6);
  } else {
    delayTicks(4);
    paintBand(top, left, item, kChosen);
    delayTicks(8);
  }
  restoreScreenRect(top, left, int16_t(top + 14), int16_t(left + 40), menuSaveArea);
}

void drawKeyBar(int16_t row, int16_t columns, TextAttr attr) {
  int16_t column = 4;
  for (int n = 1;;) {
    vramPrintf(row, column, attr, " F%02d ", n);
    if (++n == 13) return;
    column = int16_t(column + 6);
    if (column == 28 || column == 53) ++column;
    if (column > columns - 6) return;
  }
}

}  // namespace kombalt
