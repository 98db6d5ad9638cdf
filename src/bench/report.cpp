#include "bench/report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bench/record_file.h"
#include "bench/run_settings.h"
#include "screen/bios_text.h"
#include "ui/display_info.h"
#include "ui/frames.h"
#include "ui/line_editor.h"

namespace kombalt {

char reportComment[60];
std::string reportFailure;

namespace {

constexpr char kFileName[] = "KOMBALT.RES";
// コメント / ファイル出力中・・・・
constexpr char kCommentTitle[] = "\x83\x52\x83\x81\x83\x93\x83\x67";
constexpr char kWriting[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x8f\x6f\x97\xcd\x92\x86\x81\x45\x81\x45\x81\x45\x81\x45";
// 文字出力 / スクロール / 独断偏見評価, as the report's row labels
constexpr char kChars[] = "\x95\xb6\x8e\x9a\x8f\x6f\x97\xcd";
constexpr char kLines[] = "\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b";
constexpr char kPoints[] = "\x93\xc6\x92\x66\x95\xce\x8c\xa9\x95\x5d\x89\xbf";
// 字/秒, 行/秒, 点
constexpr char kCharUnit[] = "\x8e\x9a/\x95\x62", kLineUnit[] = "\x8d\x73/\x95\x62",
               kPointUnit[] = "\x93\x5f";

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
  char buffer[256];
  va_list args;
  va_start(args, f);
  vsnprintf(buffer, sizeof buffer, f, args);
  va_end(args);
  return buffer;
}

void askForComment(const Layout& l) {
  const int16_t top = l.boxTop, left = l.boxLeft;
  drawFrame(int16_t(top + 15), left, int16_t(top + 18), int16_t(left + 42), 0x0E);
  biosPutString(int16_t(top + 15), int16_t(left + 17), kCommentTitle, 0x0F);
  biosPutString(int16_t(top + 16), int16_t(left + 1), ("[" + std::string(36, ' ') + "]").c_str(),
                0x0F);
  // A comment from the command line stands in the field; an unattended run takes it as it is.
  if (presetComment) snprintf(reportComment, 42, "%s", commentText.c_str());
  if (batchRun)
    biosPutString(int16_t(top + 16), int16_t(left + 2), reportComment, 0x0F);
  else
    editLine(int16_t(top + 16), int16_t(left + 2), reportComment, 40, 0);
  biosPutString(int16_t(top + 17), int16_t(left + 2), kWriting, 0x0F);
}

}  // namespace

std::string reportText(const BenchRun& run, const BenchResult& r, const char* comment) {
  std::string text = "\r\nV-TEXT Benchmark report V.1.2 by M.Quellbar\r\n";
  text += format("Tested at %02d:%02d on %d/%02d/%02d\r\n\n", run.runTime.hour, run.runTime.minute,
                 run.runDate.year, run.runDate.month, run.runDate.day);
  text += comment;
  text += "\r\n\n";
  text += modeInfoLine;
  text += fontInfoLine;
  text += "\r\n                DIRECT        BIOS\r\n";
  text += format("%s      %6" PRIu64 "%s   %6" PRIu64 "%s\r\n", kChars, r.charRate[Direct],
                 kCharUnit, r.charRate[Bios], kCharUnit);
  text += format("%s    %6" PRIu64 "%s   %6" PRIu64 "%s\r\n", kLines, r.lineRate[Direct], kLineUnit,
                 r.lineRate[Bios], kLineUnit);
  text += format("%s    %4" PRIu64 "%s        %4" PRIu64 "%s\r\n\n", kPoints, r.points[Direct],
                 kPointUnit, r.points[Bios], kPointUnit);
  return text;
}

void writeReport(const BenchRun& run, const BenchResult& result, const Layout& l) {
  askForComment(l);
  const std::string text = reportText(run, result, reportComment);
  strcat(reportComment, "\r\n\n");
  const std::string error = appendRecord(kFileName, text, RecordTarget::RegularOnly);
  reportFailure = error.empty() ? "" : std::string(kFileName) + ": " + error;
}

}  // namespace kombalt
