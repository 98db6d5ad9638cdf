#include "control/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "bench/corpus.h"
#include "bench/driver.h"
#include "bench/part_screen.h"
#include "bench/part_table.h"
#include "bench/results.h"
#include "bench/saved_palette.h"
#include "bench/timed_part.h"
#include "screen/bios_text.h"
#include "screen/dos.h"
#include "screen/keyboard_clock.h"
#include "screen/screen_context.h"
#include "screen/shift_jis.h"
#include "screen/vram_ops.h"
#include "ui/menu.h"

namespace kombalt {

namespace {

// 実行を中止しました。
constexpr char kAborted[] =
    "\x8e\xc0\x8ds\x82\xf0\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81"
    "B";

// Stands where the saved prompt "その他のキーで終了 [ ]" was: exactly 34 bytes.
// 端末の測定、ありがとうございました (thank you for measuring the terminal)
constexpr char kCredit[] =
    "\x92\x5b\x96\x96\x82\xcc\x91\xaa\x92\xe8\x81\x41\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82"
    "\xb2\x82\xb4\x82\xa2\x82\xdc\x82\xb5\x82\xbd";
static_assert(sizeof kCredit - 1 == 34);

// The abort screen: the palette put back, the screen cleared, the title and the message.
void showAbortScreen() {
  restoreColourOne();
  clearScreen();
  biosPutString(0, 0, titleText, 0x0F);
  biosPutString(1, 0, kAborted, 0x0F);
  setCursor(2, 0);
}

}  // namespace

std::string buildDataFilePath(const std::string& exePath) {
  const size_t slash = exePath.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : exePath.substr(0, slash + 1);
  return dir + "KOMBALT.$$$";
}

std::string executablePath() {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (size_t(n) < buf.size()) return std::string(buf.data(), size_t(n));
    buf.resize(buf.size() * 2);  // the name may have been cut; try again with more room
  }
}

std::string testTextState(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return "missing";
  const Result<FILE*> file = openTestText(path);
  if (!file) return "cannot be read: " + file.reason();
  fclose(file.value());
  return "present";
}

bool isSupportedVideoMode(int16_t mode) {
  return mode == 0x70 || mode == 0x03 || mode == 0x71 || mode == 0x73;
}

namespace {
bool unattended = false;  // the settings of the run, for the abort path
std::string reasonOfAbort;
}  // namespace

const std::string& abortReason() {
  return reasonOfAbort;
}

void resetAbortPath() {
  unattended = false;
  reasonOfAbort.clear();
}

void abortRun(int16_t skipMenu) {
  if (skipMenu == 0) animateMenu(2, 2, MenuAbort);
  if (unattended) reasonOfAbort = "the run was stopped before it finished";
  showAbortScreen();
  setCursorShape(1);
  exitProcess(unattended ? kExitNotFinished : 0);
}

void abortRunWithReason(const std::string& reason, int16_t status) {
  reasonOfAbort = reason;
  showAbortScreen();
  biosPutString(2, 0, shiftJisFromUtf8(reason).c_str(), 0x0F);
  setCursor(int16_t(getCursorRow() + 1), 0);
  setCursorShape(1);
  exitProcess(status);
}

namespace {

void putFinalLine(const std::string& text) {
  biosPutString(getCursorRow(), 0, text.c_str(), 0x0F);
  setCursor(int16_t(getCursorRow() + 1), 0);
}

// "full-screen scroll   DIRECT    4602 lines/s   BIOS   23462 lines/s", without a method that
// did not run.
std::string partLine(const RunFigures& f, const PartInfo& p) {
  std::string line = titleColumn(p);
  for (Method m : {Direct, Bios}) {
    if (!methodRuns(f.methods, m)) continue;
    char text[48];
    snprintf(text, sizeof text, "  %s %8llu lines/s", methodName(m),
             static_cast<unsigned long long>(partLineRate(f.run, p.part, m)));
    line += text;
  }
  return line;
}

}  // namespace

void showFinalScreen(const RunOutcome& o, const RunSettings& settings) {
  clearScreen();
  putCellRect(0, 0, 16, kSnapshotColumns, resultSnapshot);
  biosPutString(13, 2, "                                  ", 0x0F);
  biosPutString(14, 2, kCredit, 0x0F);
  // Below the boxes: in an unattended run the scroll parts one by one, then a report that could
  // not be written, then what the stamps waited for where it was not the status request.
  setCursor(17, 0);
  if (settings.batch && o.finished)
    for (const PartInfo& p : partTable())
      if (p.scrollRate) putFinalLine(partLine(o.figures, p));
  if (!o.reportError.empty()) putFinalLine(shiftJisFromUtf8(o.reportError));
  const Barrier barrier = o.figures.terminal.barrier;
  if (o.finished && barrier == Barrier::Cursor)
    putFinalLine("timed at the cursor reports: the terminal never answered the status request");
  if (o.finished && barrier == Barrier::None)
    putFinalLine("timed by write() alone: the terminal answered no status or cursor request");
  if (o.finished && o.figures.terminal.unanswered > 0)
    putFinalLine("a stamp went unanswered in 2 s: timed by write() from there on");
  setCursorShape(1);
}

int programMain(const std::string& startedAs, const RunSettings& settings, RunOutcome& outcome) {
  setAbortHandler(abortRun);
  unattended = settings.batch;
  screenInit();
  clearScreen();
  std::string exe = executablePath();
  if (exe.empty()) exe = startedAs;
  dataFilePath = buildDataFilePath(exe);
  methodSelection = settings.methods;
  const int16_t row = getCursorRow(), col = getCursorCol();
  if (!isSupportedVideoMode(screenContext.videoMode)) {
    biosPutString(row, col, "KOMBALT can't run without video-mode 03h/70h/71h/73h.", 0x0F);
    setCursor(int16_t(row + 1), col);
    cursorPrintf("Video mode now=%02Xh", unsigned(screenContext.videoMode));
    return -1;
  }
  outcome = runBenchmark(screenContext.columns, int16_t(screenContext.rows - 1), settings);
  if (outcome.status == kRunNoTestText) abortRunWithReason(outcome.failure, 1);
  if (outcome.status == kRunTrialsCut) abortRunWithReason(outcome.failure, kExitNotFinished);
  if (outcome.status != kRunFinished) abortRun(1);
  // A survey's trials leave the last part's screen: the survey closes the window.
  if (!settings.trials) showFinalScreen(outcome, settings);
  return 0;
}

}  // namespace kombalt
