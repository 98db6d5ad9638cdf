#include "platform/terminal_run.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "platform/terminal_display.h"
#include "platform/terminal_session.h"

namespace kombalt::platform {

int runOnTerminal(Program program, int argc, char** argv) {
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

  const int status = program(argc, argv);
  session.restore();
  if (status == -1 && machine.videoMode == kTooSmallMode) {
    fprintf(stderr, "%skombalt: terminal is %dx%d, needs at least 80x24\n",
            isatty(STDERR_FILENO) ? "\r\n" : "", size.columns, size.rows);
  }
  setCurrentMachine(nullptr);
  return status;
}

}  // namespace kombalt::platform
