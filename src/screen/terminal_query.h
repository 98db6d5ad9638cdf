// What the screen's terminal said of itself and how the session went, for reports beyond the
// screen (the engine reads it at the end of a run): identity, capabilities, the bytes the
// renderer sent, which answer the measurement stamps waited for, and what disturbed them.
#pragma once

#include <cstdint>

#include "platform/terminal_facts.h"

namespace kombalt {

// The facts as they stand now.
TerminalFacts queryTerminal();
// The bytes the renderer has sent so far, and in how many writes (0 without a terminal).
uint64_t terminalBytesWritten();
uint64_t terminalWrites();
// How many windows the renderer has scrolled inside left/right margins so far.
uint64_t terminalMarginScrolls();

// How often the terminal was resized, the program stopped or resumed, and a stamp left
// unanswered, up to the last stamp: a stretch between two stamps over which any count grew was
// disturbed. Once a stamp went unanswered, the rest are timed by write().
struct Disturbances {
  uint32_t resized = 0, stopped = 0, unanswered = 0;
  bool timedByWrite() const { return unanswered > 0; }
};
Disturbances terminalDisturbances();

}  // namespace kombalt
