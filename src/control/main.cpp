// kombalt: the benchmark on the emulated DOS/V PC whose screen is this terminal.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "control/program.h"
#include "platform/machine.h"
#include "platform/terminal_display.h"
#include "platform/terminal_session.h"
#include "platform/video.h"

namespace {

using namespace kombalt::platform;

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

  TerminalSession session;
  std::string error;
  if (!session.open(error)) {
    fprintf(stderr, "kombalt: %s\n", error.c_str());
    return 1;
  }
  const TerminalSize size = session.size();
  session.enterRaw();
  const TerminalCaps caps = session.probe();

  Machine machine;
  powerOn(machine, configForTerminal(size));
  TerminalDisplay display(machine, session, caps);
  SystemClock clock;
  RealExit exit;
  machine.displays.push_back(&display);
  machine.keySource = &session;
  machine.clock = &clock;
  machine.processExit = &exit;
  machine.waitUntilShown = [&session] { session.waitUntilShown(); };
  session.attach(&machine, &display);
  setCurrentMachine(&machine);
  display.begin(machine);

  const int status = kombalt::programMain(argc, argv);
  session.restore();
  if (status == -1 && machine.videoMode == 0x07) {
    fprintf(stderr,
            "%skombalt: the terminal is %d columns by %d rows; it needs at least 80 by 24\n",
            isatty(STDERR_FILENO) ? "\r\n" : "", size.columns, size.rows);
  }
  setCurrentMachine(nullptr);
  return status & 0xFF;
}
