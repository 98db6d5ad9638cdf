#include "bench/results.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "bench/part_table.h"
#include "bench/result_labels.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "ui/display_info.h"
#include "ui/frames.h"

namespace kombalt {

uint8_t resultSnapshot[2560];

namespace {

constexpr TextAttr kFrame = 0x0E, kLabels = 0x0F, kRates = 0x0B, kPoints = 0x0E;

// "                Direct        BIOS"
constexpr char kHeader[] = "                Direct        BIOS";
// この結果は「参考」程度にしてください
constexpr char kNote1[] =
    "\x82\xb1\x82\xcc\x8c\x8b\x89\xca\x82\xcd\x81\x75\x8e\x51\x8d\x6c\x81\x76\x92\xf6\x93\x78\x82"
    "\xc9\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
// 結果については責任を負えません(^_^;)
constexpr char kNote2[] =
    "\x8c\x8b\x89\xca\x82\xc9\x82\xc2\x82\xa2\x82\xc4\x82\xcd\x90\xd3\x94\x43\x82\xf0\x95\x89\x82"
    "\xa6\x82\xdc\x82\xb9\x82\xf1(^_^;)";
// [F]で結果をファイルに出力します。
constexpr char kFilePrompt[] =
    "[F]\x82\xc5\x8c\x8b\x89\xca\x82\xf0\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x6f\x97\xcd"
    "\x82\xb5\x82\xdc\x82\xb7\x81\x42 ";
// その他のキーで終了 [ ] and two backspaces: the cursor stands between the brackets.
constexpr char kEndPrompt[] =
    "\x82\xbb\x82\xcc\x91\xbc\x82\xcc\x83\x4c\x81\x5b\x82\xc5\x8f\x49\x97\xb9 [ ]\x08\x08";

// The box's row labels from boxLeft + 2: 文字出力　 , スクロール , 独断偏見評価 .
const std::string kCharsLabel =
    std::string(label::kChars) + std::string(label::kFullWidthBlank) + " ";
const std::string kLinesLabel = std::string(label::kLines) + " ";
const std::string kPointsLabel = std::string(label::kPoints) + " ";

struct ValueFormat {
  const std::string& label;  // the row's label, from boxLeft + 2
  const char* prefix;
  int width;              // the field of each value
  std::string_view unit;  // after each value
  const char* gap;        // between the first unit and the second field
};

const ValueFormat kFormats[] = {
    {kCharsLabel, "", 6, label::kCharUnit, "   "},
    {kLinesLabel, "", 6, label::kLineUnit, "   "},
    {kPointsLabel, "  ", 4, label::kPointUnit, "        "},
};

}  // namespace

void sumParts(BenchRun& run) {
  for (Method m : {Direct, Bios}) {
    run.charCount[m] = run.lineCount[m] = 0;
    run.charMicros[m] = run.scrollMicros[m] = 0;
    for (const PartInfo& p : partTable()) {
      const PartFigures& f = run.parts[p.part][m];
      if (p.charRate) {
        run.charCount[m] += f.counts.chars;
        run.charMicros[m] += partMedian(run, p.part, m);
      }
      if (p.scrollRate) {
        run.lineCount[m] += f.counts.lines;
        run.scrollMicros[m] += partMedian(run, p.part, m);
      }
    }
  }
}

BenchResult scoreRun(BenchRun& run) {
  BenchResult r{};
  for (Method m : {Direct, Bios}) {
    if (run.charMicros[m] == 0) run.charMicros[m] = 1, run.charCount[m] = 0;
    if (run.scrollMicros[m] == 0) run.scrollMicros[m] = 1, run.lineCount[m] = 0;
    r.charRate[m] = perSecond(run.charCount[m], run.charMicros[m]);
    r.lineRate[m] = perSecond(run.lineCount[m], run.scrollMicros[m]);
    r.points[m] = r.charRate[m] * r.lineRate[m] / 20000;
  }
  return r;
}

ValueLine valueLine(ValueKind kind, uint64_t direct, uint64_t bios, int16_t boxLeft) {
  const ValueFormat& f = kFormats[int(kind)];
  char text[128];
  const std::string unit(f.unit);
  snprintf(text, sizeof text, "%s%*" PRIu64 "%s%s%*" PRIu64 "%s", f.prefix, f.width, direct,
           unit.c_str(), f.gap, f.width, bios, unit.c_str());
  const int16_t column = int16_t(boxLeft + 16);
  if (column + int(strlen(text)) - 1 <= boxLeft + 41) return ValueLine{text, column};
  // Too wide for the box: one blank between the values, and the line moved left so that it ends
  // by boxLeft + 41, but never over its label.
  snprintf(text, sizeof text, "%s%*" PRIu64 "%s %" PRIu64 "%s", f.prefix, f.width, direct,
           unit.c_str(), bios, unit.c_str());
  const int width = int(strlen(text)), labelEnd = boxLeft + 2 + int(f.label.size());
  return ValueLine{text, int16_t(std::max(std::min(boxLeft + 16, boxLeft + 42 - width), labelEnd))};
}

KeyCode showResults(BenchRun& run, TestCorpus& corpus, const Layout& l, const RunSettings& settings,
                    BenchResult& result) {
  releaseCorpus(corpus);
  const int16_t top = l.boxTop, left = l.boxLeft;
  showDisplayInfo(top, left);
  drawFrame(int16_t(top + 4), left, int16_t(top + 14), int16_t(left + 42), kFrame);
  biosPutString(int16_t(top + 5), int16_t(left + 2), kHeader, kFrame);
  biosPutString(int16_t(top + 6), int16_t(left + 2), kCharsLabel.c_str(), kLabels);
  biosPutString(int16_t(top + 7), int16_t(left + 2), kLinesLabel.c_str(), kLabels);
  biosPutString(int16_t(top + 8), int16_t(left + 2), kPointsLabel.c_str(), kLabels);
  sumParts(run);
  result = scoreRun(run);
  const ValueLine chars =
      valueLine(ValueKind::Chars, result.charRate[Direct], result.charRate[Bios], left);
  const ValueLine lines =
      valueLine(ValueKind::Lines, result.lineRate[Direct], result.lineRate[Bios], left);
  const ValueLine points =
      valueLine(ValueKind::Points, result.points[Direct], result.points[Bios], left);
  setTextColor(kRates);
  setCursor(int16_t(top + 6), chars.column);
  cursorPrintf("%s", chars.text.c_str());
  setCursor(int16_t(top + 7), lines.column);
  cursorPrintf("%s", lines.text.c_str());
  setCursor(int16_t(top + 8), points.column);
  setTextColor(kPoints);
  cursorPrintf("%s", points.text.c_str());
  setTextColor(kLabels);
  biosPutString(int16_t(top + 10), int16_t(left + 2), kNote1, kLabels);
  biosPutString(int16_t(top + 11), int16_t(left + 2), kNote2, kLabels);
  biosPutString(int16_t(top + 12), int16_t(left + 2), kFilePrompt, kLabels);
  biosPutString(int16_t(top + 13), int16_t(left + 2), kEndPrompt, kLabels);
  saveScreenRect(int16_t(top - 1), left, int16_t(top + 16), int16_t(left + 43), resultSnapshot);
  setCursorShape(1);
  // An unattended run waits for no key: F where a comment was given, else the end.
  const KeyCode key = settings.batch ? KeyCode(settings.hasComment ? 'F' : 0) : waitKey();
  setCursorShape(0);
  if (key == 'F' || key == 'f') biosTeletype('F');
  return key;
}

}  // namespace kombalt
