#include "platform/terminal_run.h"

#include "platform/machine.h"
#include "platform/terminal_display.h"

namespace kombalt::platform {

TerminalRun runOnTerminal(Program program, int argc, char** argv) {
  TerminalRun run;
  TerminalSession session;
  if (!session.open(run.error)) return run;
  run.started = true;
  run.size = session.size();
  session.enterRaw();
  const TerminalCaps caps = session.probe();

  Machine machine;
  powerOn(machine, configForTerminal(run.size));
  TerminalDisplay display(machine, session, caps);
  display.setTerminalSize(run.size.rows, run.size.columns);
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

  run.status = program(argc, argv);
  session.restore();
  setCurrentMachine(nullptr);
  return run;
}

}  // namespace kombalt::platform
