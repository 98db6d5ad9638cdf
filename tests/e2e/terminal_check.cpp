// A small program for the end-to-end tests: it draws through the text-screen library and the
// widgets on the real terminal backend and reports each key it reads, so tmux can check screen,
// keys and teardown.
#include <cstdio>
#include <cstring>

#include "control/program.h"
#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "screen/screen_context.h"
#include "screen/vram_ops.h"
#include "terminal/terminal_run.h"
#include "ui/line_editor.h"
#include "ui/menu.h"
#include "ui/yes_no.h"

namespace {

using namespace kombalt;

// The widgets as the run shows them: the menu stopped on its first item, then the prompt.
int widgets() {
  setTextColor(0x1F);
  clearScreen();
  drawKeyBar(int16_t(screenContext.rows - 1), screenContext.columns, 0x70);
  vramRefreshAll();
  animateMenu(2, 2, MenuAbort);
  biosPutString(20, 0, "menu done", 0x0F);
  const int16_t answer = askYesNo(18, 21);
  char text[32];
  snprintf(text, sizeof text, "answer=%d", answer);
  biosPutString(21, 0, text, 0x0F);
  waitKey();
  return 0;
}

// Waiting the three ways the run waits, each announced, so the test can measure idle CPU time.
int idle() {
  setTextColor(0x0F);
  clearScreen();
  biosPutString(0, 0, "idle pause", 0x0F);
  delayTicks(60);
  biosPutString(1, 0, "idle prompt", 0x0F);
  askYesNo(2, 0);
  biosPutString(3, 0, "idle editor", 0x0F);
  char text[44] = "";
  editLine(4, 0, text, 40, 0);
  biosPutString(5, 0, "idle done", 0x0F);
  waitKey();
  return 0;
}

int check(const char* scenario) {
  screenInit();
  if (strcmp(scenario, "widgets") == 0) return widgets();
  if (strcmp(scenario, "idle") == 0) return idle();
  clearScreen();
  biosPutString(0, 0, "terminal check", 0x70);
  biosPutString(1, 0, "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67",
                0x1F);  // 日本語テキスト
  biosPutString(2, 0, "\x01\x06\x06\x02", 0x0A);
  vramPutNumberedLine(3, 0, "   42", "direct", 0x1A, 0x1F, 0x1E);
  vramRefreshRow(3);
  biosScrollUp(5, 0, 8, screenContext.columns, 0x1F);
  for (int16_t r = 19; r < screenContext.rows; ++r) {
    char tag[16];
    snprintf(tag, sizeof tag, "row %d", r);
    biosPutString(r, 0, tag, 0x0F);
  }
  setCursor(10, 0);
  setCursorShape(1);
  for (;;) {
    const KeyCode k = waitKey();
    if (k == 'q') return 0;
    if (k == 'x') abortRun(1);  // the abort screen, then the process ends through exit()
    if (k == 'p') {  // a right-hand pane scrolled up a line, as the side-by-side test does
      for (int16_t r = 14; r <= 17; ++r) {
        char text[48];
        snprintf(text, sizeof text, "pane %d \x89\x45\x91\xa4", r);  // 右側
        biosPutString(r, 0, "left side stays", 0x1E);
        biosPutString(r, 41, text, 0x1F);
      }
      biosScrollUp(14, 41, 17, screenContext.columns, 0x1F);
      continue;
    }
    if (k == 'l') {  // the side-by-side test's left pane scrolled up a line: margins 1 to 40
      for (int16_t r = 14; r <= 17; ++r) biosPutString(r, 0, "left pane line", 0x1F);
      biosScrollUp(14, 0, 17, 39, 0x1F);
      biosPutString(13, 30, "0123456789", 0x1E);
      biosPutString(13, 40, "ABC", 0x1E);
      continue;
    }
    if (k == 's') {
      const uint64_t t = stampMicros();
      biosPutString(12, 0, t ? "sync ok" : "sync 0", 0x0F);
      continue;
    }
    char text[32];
    snprintf(text, sizeof text, "key=%04X", unsigned(k));
    biosPutString(11, 0, text, 0x0F);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* scenario = argc > 1 ? argv[1] : "";
  const kombalt::terminal::TerminalRun run =
      kombalt::terminal::runOnTerminal([scenario] { return check(scenario); });
  if (!run.started) fprintf(stderr, "terminal_check: %s\n", run.error.c_str());
  return run.status;
}
