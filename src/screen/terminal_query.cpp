#include "screen/terminal_query.h"

#include "platform/video.h"

namespace kombalt {

TerminalFacts queryTerminal() {
  return platform::videoTerminal();
}

uint64_t terminalBytesWritten() {
  return platform::videoTerminal().bytesWritten;
}

uint64_t terminalWrites() {
  return platform::videoTerminal().writes;
}

uint64_t terminalMarginScrolls() {
  return platform::videoTerminal().marginScrolls;
}

Disturbances terminalDisturbances() {
  const TerminalFacts& t = platform::videoTerminal();
  return {t.resized, t.stopped, t.unanswered};
}

}  // namespace kombalt
