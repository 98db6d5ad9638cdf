#include "control/program.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "bench/saved_palette.h"
#include "screen/bios_text.h"
#include "screen/dos.h"
#include "screen/keyboard_clock.h"
#include "screen/screen_context.h"
#include "screen/vram_ops.h"
#include "ui/menu.h"

namespace kombalt {

MethodSelection methodSelection = MethodSelection::Both;
std::string dataFilePath;
const char* const titleText = "V-text bench mark KOMBALT Ver. 1.2 by M.Quellbar";

namespace {

// 実行を中止しました。
constexpr char kAborted[] =
    "\x8e\xc0\x8ds\x82\xf0\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81"
    "B";

}  // namespace

MethodSelection parseMethodOption(char* arg) {
  for (char* p = arg; *p; ++p) *p = char(toupper(static_cast<unsigned char>(*p)));
  if (strcmp(arg, "/BIOS") == 0) return MethodSelection::BiosOnly;
  if (strcmp(arg, "/VRAM") == 0) return MethodSelection::VramOnly;
  return MethodSelection::Both;
}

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

bool isSupportedVideoMode(int16_t mode) {
  return mode == 0x70 || mode == 0x03 || mode == 0x71 || mode == 0x73;
}

void abortRun(int16_t skipMenu) {
  if (skipMenu == 0) animateMenu(2, 2, MenuAbort);
  setDacColor(savedPalette.reg, savedPalette.red, savedPalette.green, savedPalette.blue);
  clearScreen();
  biosPutString(0, 0, titleText, 0x0F);
  biosPutString(1, 0, kAborted, 0x0F);
  setCursor(2, 0);
  setCursorShape(1);
  exitProcess(0);
}

int programMain(int argc, char** argv) {
  setAbortHandler(abortRun);
  screenInit();
  clearScreen();
  std::string exe = executablePath();
  if (exe.empty() && argc > 0) exe = argv[0];
  dataFilePath = buildDataFilePath(exe);
  methodSelection = argc > 1 ? parseMethodOption(argv[1]) : MethodSelection::Both;
  const int16_t row = getCursorRow(), col = getCursorCol();
  if (!isSupportedVideoMode(screenContext.videoMode)) {
    biosPutString(row, col, "KOMBALT can't run without video-mode 03h/70h/71h/73h.", 0x0F);
    setCursor(int16_t(row + 1), col);
    cursorPrintf("Video mode now=%02Xh", unsigned(screenContext.videoMode));
    return -1;
  }
  return 0;
}

}  // namespace kombalt
