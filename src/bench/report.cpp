#include "bench/report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bench/record_file.h"
#include "bench/result_labels.h"
#include "screen/bios_text.h"
#include "screen/vram_ops.h"
#include "ui/display_info.h"
#include "ui/frames.h"
#include "ui/line_editor.h"

namespace kombalt {

char reportComment[60];

namespace {

// コメント / ファイル出力中・・・・
constexpr char kCommentTitle[] = "\x83\x52\x83\x81\x83\x93\x83\x67";
constexpr char kWriting[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x8f\x6f\x97\xcd\x92\x86\x81\x45\x81\x45\x81\x45\x81\x45";

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
  char buffer[256];
  va_list args;
  va_start(args, f);
  vsnprintf(buffer, sizeof buffer, f, args);
  va_end(args);
  return buffer;
}

// One value row of the report: the label, blanks up to byte 14 or 16, the two values and units.
std::string valueRow(std::string_view label, const char* blanks, const char* form,
                     std::string_view unit, uint64_t direct, uint64_t bios) {
  const std::string u(unit);
  return std::string(label) + blanks + format(form, direct, u.c_str(), bios, u.c_str());
}

}  // namespace

void askForComment(const Layout& l, const RunSettings& settings) {
  const int16_t top = l.boxTop, left = l.boxLeft;
  drawFrame(int16_t(top + 15), left, int16_t(top + 18), int16_t(left + 42), 0x0E);
  biosPutString(int16_t(top + 15), int16_t(left + 17), kCommentTitle, 0x0F);
  biosPutString(int16_t(top + 16), int16_t(left + 1), ("[" + std::string(36, ' ') + "]").c_str(),
                0x0F);
  // A comment from the command line stands in the field; an unattended run takes it as it is.
  if (settings.hasComment) snprintf(reportComment, 42, "%s", settings.comment.c_str());
  if (settings.batch)
    biosPutString(int16_t(top + 16), int16_t(left + 2), reportComment, 0x0F);
  else
    editLine(int16_t(top + 16), int16_t(left + 2), reportComment, 40, 0);
  biosPutString(int16_t(top + 17), int16_t(left + 2), kWriting, 0x0F);
}

std::string reportText(const BenchRun& run, const BenchResult& r, const char* comment) {
  std::string text = "\r\nV-TEXT Benchmark report V.1.2 by M.Quellbar\r\n";
  text += format("Tested at %02d:%02d on %d/%02d/%02d\r\n\n", run.runTime.hour, run.runTime.minute,
                 run.runDate.year, run.runDate.month, run.runDate.day);
  text += comment;
  text += "\r\n\n";
  text += modeInfoLine;
  text += fontInfoLine;
  text += "\r\n                DIRECT        BIOS\r\n";
  text += valueRow(label::kChars, "      ", "%6" PRIu64 "%s   %6" PRIu64 "%s\r\n", label::kCharUnit,
                   r.charRate[Direct], r.charRate[Bios]);
  text += valueRow(label::kLines, "    ", "%6" PRIu64 "%s   %6" PRIu64 "%s\r\n", label::kLineUnit,
                   r.lineRate[Direct], r.lineRate[Bios]);
  text += valueRow(label::kPoints, "    ", "%4" PRIu64 "%s        %4" PRIu64 "%s\r\n\n",
                   label::kPointUnit, r.points[Direct], r.points[Bios]);
  return text;
}

Result<> writeReport(const BenchRun& run, const BenchResult& result, const Layout& l,
                     const RunSettings& settings) {
  askForComment(l, settings);
  showDrawnNow();  // the message stands while the file is written, which may wait for a lock
  const std::string text = reportText(run, result, reportComment);
  strcat(reportComment, "\r\n\n");
  const Result<> written = appendRecord(kReportFile, text, RecordTarget::RegularOnly);
  if (written) return {};
  return failure(std::string(kReportFile) + ": " + written.reason());
}

}  // namespace kombalt
