#include "platform/process.h"

#include <cstdlib>

#include "platform/machine.h"

namespace kombalt::platform {

void processExit(int status) {
  Machine& m = currentMachine();
  for (Display* d : m.displays) d->showNow(m);  // the last screen shows before the end
  if (m.processExit) m.processExit->exit(status);
  endProcess(status);
}

void endProcess(int status) {
  std::exit(status);
}

}  // namespace kombalt::platform
