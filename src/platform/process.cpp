#include "platform/process.h"

#include <cstdlib>

#include "platform/machine.h"

namespace kombalt::platform {

void processExit(int status) {
  Machine& m = currentMachine();
  if (m.processExit) m.processExit->exit(status);
  std::exit(status);
}

}  // namespace kombalt::platform
