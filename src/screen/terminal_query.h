// What the screen's terminal said of itself and how the session went, for reports beyond the
// screen (the engine reads it at the end of a run): identity, capabilities, the bytes the
// renderer sent, which answer the measurement stamps waited for, and what disturbed them.
#pragma once

#include <cstdint>
#include <string>

namespace kombalt {

// What every stamp waited for: the status answer, the cursor report, or the drain alone (the
// platform's own barrier, seen from above the text-screen library).
enum class Barrier : uint8_t { Status, Cursor, None };
// "status", "cursor" or "none".
const char* barrierName(Barrier b);

struct TerminalReport {
  bool present = false;  // false on a screen with no terminal behind it
  int rows = 0, columns = 0;
  std::string term, termProgram;             // TERM and TERM_PROGRAM
  std::string multiplexer;                   // "tmux", "screen", or empty
  std::string version, secondaryAttributes;  // XTVERSION and DA2 answers, where it gave them
  bool probeAnswered = false;                // DA1 closed the start-up probe in time
  bool leftRightMargins = false, wideAmbiguous = false;
  bool widthKnown = false;  // the width probe was answered; else the run drew for either width
  bool synchronizedOutput = false, synchronizedUsed = false;
  Barrier barrier = Barrier::Status;  // what every stamp asked for
  int64_t roundTripMicros = -1;       // the barrier's round trip with nothing drawn; -1 unknown
  uint32_t unanswered = 0;            // stamps whose answer did not come (write() timed the rest)
  bool stampsAnswered() const { return barrier != Barrier::None && unanswered == 0; }
  uint64_t bytesWritten = 0, writes = 0;
};

TerminalReport queryTerminal();
// The bytes the renderer has sent so far, and in how many writes (0 without a terminal).
uint64_t terminalBytesWritten();
uint64_t terminalWrites();

// How often the terminal was resized, the program stopped or resumed, and a stamp left
// unanswered, up to the last stamp: a stretch between two stamps over which any count grew was
// disturbed. Once a stamp went unanswered, the rest are timed by write().
struct Disturbances {
  uint32_t resized = 0, stopped = 0, unanswered = 0;
  bool timedByWrite() const { return unanswered > 0; }
};
Disturbances terminalDisturbances();

}  // namespace kombalt
