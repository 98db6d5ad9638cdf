// kombalt: the benchmark on the emulated DOS/V PC whose screen is this terminal.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "control/program.h"
#include "platform/terminal_run.h"
#include "version.h"

namespace {

constexpr const char* kUsage =
    "Usage: kombalt [/BIOS | /VRAM]\n"
    "\n"
    "Measures how fast this terminal puts up and scrolls screens of Japanese (Shift-JIS)\n"
    "editor text, by two methods: DIRECT (write the text VRAM, then redraw the changed\n"
    "cells) and BIOS (the terminal scrolls, one row is redrawn).\n"
    "\n"
    "Options (case-blind; only the first argument counts):\n"
    "  /BIOS          measure the BIOS method only\n"
    "  /VRAM          measure the DIRECT method only\n"
    "  (none)         measure both\n"
    "  -h, --help, /? show this help\n"
    "  --version      show the version\n"
    "\n"
    "Keys: Left/Right and Enter answer the opening prompt, Escape declines it; any key\n"
    "while the menu animates stops the run; F at the results writes a report.\n"
    "\n"
    "Files: KOMBALT.$$$ beside the executable (the test text, read);\n"
    "       KOMBALT.RES in the current directory (the report, appended).\n"
    "\n"
    "The terminal must be at least 80 columns by 24 rows.\n";

bool isHelp(const char* a) {
  return strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0 || strcmp(a, "/?") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && isHelp(argv[1])) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && strcmp(argv[1], "--version") == 0) {
    puts("kombalt " KOMBALT_VERSION);
    return 0;
  }

  const kombalt::platform::TerminalRun run =
      kombalt::platform::runOnTerminal(kombalt::programMain, argc, argv);
  if (!run.started) {
    fprintf(stderr, "kombalt: %s\n", run.error.c_str());
    return 1;
  }
  // The entry's -1 is the mode gate's refusal; on a terminal too small for any mode, say why.
  if (run.status == -1 && !kombalt::isLargeEnough(run.size.columns, run.size.rows)) {
    fprintf(stderr, "%skombalt: terminal is %dx%d, needs at least %dx%d\n",
            isatty(STDERR_FILENO) ? "\r\n" : "", run.size.columns, run.size.rows,
            kombalt::kMinColumns, kombalt::kMinRows);
  }
  return run.status & 0xFF;
}
