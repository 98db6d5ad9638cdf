// kombalt: the benchmark on the emulated DOS/V PC whose screen is this terminal.
#include <cstdio>
#include <cstring>

#include "control/program.h"
#include "platform/terminal_run.h"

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
    puts("kombalt 1.2.0");
    return 0;
  }

  return kombalt::platform::runOnTerminal(kombalt::programMain, argc, argv) & 0xFF;
}
