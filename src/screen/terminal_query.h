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
  std::string version, secondaryAttributes;  // XTVERSION and DA2 answers, where it gave them
  bool leftRightMargins = false, wideAmbiguous = false;
  bool synchronizedOutput = false, synchronizedUsed = false;
  Barrier barrier = Barrier::Status;
  bool stampsAnswered() const { return barrier != Barrier::None; }
  uint64_t bytesWritten = 0, writes = 0;
};

TerminalReport queryTerminal();
// The bytes the renderer has sent so far, and in how many writes (0 without a terminal).
uint64_t terminalBytesWritten();
uint64_t terminalWrites();

// How often the terminal was resized, and the program stopped or resumed, up to the last stamp:
// a stretch between two stamps over which either count grew was disturbed.
struct Disturbances {
  uint32_t resized = 0, stopped = 0;
};
Disturbances terminalDisturbances();

}  // namespace kombalt
