// Runs inside a real xterm (tests/e2e/xterm_rig.sh): draws what xterm does differently from
// libvterm (left/right margins: scrolls of either pane, prints at and past a margin, repaints
// after a resize signal and after a stop), and after each step asks xterm to print its screen
// (CSI i) and writes beside it what the VRAM holds, in the same form, for the script to compare.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "screen/screen_context.h"
#include "screen/vram_ops.h"
#include "terminal/glyphs.h"
#include "terminal/terminal_run.h"

namespace {

using namespace kombalt;

std::string gOut;
int gDumps = 0;

// A VRAM row as xterm prints it: a wide glyph followed by U+FFFF, trailing blanks dropped.
std::string rowText(int row) {
  const int cols = screenContext.columns;
  const Cell* cells = screenContext.vram + row * cols;
  std::string s;
  for (int c = 0; c < cols;) {
    const uint8_t b = uint8_t(cells[c]);
    const terminal::Glyph* pair =
        c + 1 < cols ? terminal::cp932PairGlyph(b, uint8_t(cells[c + 1])) : nullptr;
    if (pair) {
      s += pair->text();
      s += pair->width == terminal::GlyphWidth::Wide ? "\xef\xbf\xbf" : " ";
      c += 2;
    } else {
      s += terminal::singleByteGlyph(b).text();
      c += 1;
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

long lineCount(const std::string& path) {
  std::ifstream in(path);
  long n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

void dump(const char* name) {
  showDrawnNow();  // what the scenario drew reaches xterm before it prints its screen
  std::ofstream expected(gOut + "/" + std::to_string(++gDumps) + "-" + name + ".expected");
  for (int r = 0; r < screenContext.rows; ++r) expected << rowText(r) << "\n";
  expected.close();
  const int tty = open("/dev/tty", O_WRONLY);
  (void)!write(tty, "\x1b[i", 3);  // media copy: xterm prints its screen
  close(tty);
  const long want = long(gDumps) * screenContext.rows;
  for (int i = 0; i < 100 && lineCount(gOut + "/dump") < want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Lets a pending resize or resume reach the session: it repaints while waiting.
void settle() {
  waitForKey(readTicks(), 3);
}

void putLine(int16_t row, int16_t col, const char* text, TextAttr attr) {
  biosPutString(row, col, text, attr);
}

int scenario() {
  screenInit();
  setCursorShape(0);
  setTextColor(0x1F);
  clearScreen();
  for (int16_t r = 1; r <= 22; ++r) {
    char left[48], right[48];
    snprintf(left, sizeof left, "L%02d \x93\xfa\x96\x7b\x8c\xea left pane text", r);  // 日本語
    snprintf(right, sizeof right, "R%02d \x89\x45\x91\xa4 right pane text", r);       // 右側
    putLine(r, 0, left, 0x1F);
    putLine(r, 40, "\x05", 0x0F);
    putLine(r, 41, right, 0x1E);
  }
  dump("start");
  biosScrollUp(1, 0, 22, 39, 0x1F);  // the left pane: margins 1 to 40
  putLine(22, 0, "new left line", 0x1F);
  putLine(5, 30, "0123456789", 0x1E);  // ends in the margin column
  putLine(5, 40, "ABC", 0x1E);
  putLine(6, 36, "ab\x93\xfa", 0x1E);  // a wide glyph ending in the margin column
  putLine(6, 40, "x", 0x1E);
  putLine(7, 35, "past the margin", 0x1A);
  dump("left");
  biosScrollDown(1, 41, 22, 80, 0x1F);  // the right pane
  putLine(1, 41, "new right line \x96\x7b", 0x1F);
  putLine(8, 70, "0123456789", 0x1E);
  putLine(9, 30, "across both panes", 0x1A);
  dump("right");
  // The last column of the last row, with xterm's autowrap as it is: nothing may scroll.
  putLine(23, 70, "last row 9", 0x1E);
  putLine(23, 0, "bottom \x93\xfa\x96\x7b", 0x1F);
  putLine(22, 78, "\x8c\xea", 0x1F);  // a wide glyph in the last two columns
  putLine(23, 78, "\x05", 0x1A);
  dump("last-column");
  biosScrollUp(1, 0, 22, 39, 0x1F);
  raise(SIGWINCH);  // a resize with no change of size: a whole repaint
  settle();
  dump("resize");
  biosScrollDown(1, 0, 22, 39, 0x1F);
  const pid_t parent = getpid();
  if (fork() == 0) {
    usleep(300000);
    kill(parent, SIGCONT);
    _exit(0);
  }
  raise(SIGSTOP);
  settle();
  wait(nullptr);
  putLine(10, 0, "after the stop", 0x1E);
  dump("continue");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: xterm_check OUTPUT_DIRECTORY\n");
    return 2;
  }
  gOut = argv[1];
  const terminal::TerminalRun run = terminal::runOnTerminal(scenario);
  std::ofstream(gOut + "/status") << run.status << "\n";
  return run.status;
}
