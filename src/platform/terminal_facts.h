// What the terminal said of itself and how the session went, as one value from the start-up
// probe to the results record: the terminal backend fills it (its outside strings cleaned as they
// come in), the machine keeps it, and the layers above read it through the terminal query. A
// machine without a terminal (the memory display) has one with `present` false.
#pragma once

#include <cstdint>
#include <string>

namespace kombalt {

// What a stamp waits for: the answer to a status request (CSI 5 n), to a cursor-position request
// (CSI 6 n) where the terminal answers no status request, or only the kernel's drain.
enum class Barrier : uint8_t { Status, Cursor, None };

// "status", "cursor" or "none".
inline const char* barrierName(Barrier b) {
  return b == Barrier::Status ? "status" : b == Barrier::Cursor ? "cursor" : "none";
}

struct TerminalFacts {
  bool present = false;
  int rows = 0, columns = 0;
  std::string term, termProgram;             // the environment's TERM and TERM_PROGRAM
  std::string multiplexer;                   // "tmux" or "screen" where the run is inside one
  std::string version, secondaryAttributes;  // the XTVERSION and DA2 answers, where it gave them
  bool probeAnswered = false;                // DA1 closed the start-up probe within its wait
  bool leftRightMargins = false, wideAmbiguous = false;
  bool widthKnown = false;  // the width probe was answered; else the run drew for either width
  bool synchronizedOutput = false, synchronizedUsed = false;
  Barrier barrier = Barrier::Status;  // what the stamps ask for, as the probe found
  int64_t roundTripMicros = -1;       // the barrier's round trip with nothing drawn; -1 unknown
  // Stamps whose answer did not come: from the first on, every stamp is timed by write().
  uint32_t unanswered = 0;
  // Resizes, and stops or resumes, seen by the last stamp or write: a timed repetition over which
  // either grew was disturbed.
  uint32_t resized = 0, stopped = 0;
  uint64_t bytesWritten = 0;  // what the renderer sent
  uint64_t writes = 0;        // in how many writes
  uint64_t marginScrolls = 0;  // windows scrolled inside left/right margins
  bool marginsRefused = false;  // --no-margins: windows repainted where margins would scroll

  bool stampsAnswered() const { return barrier != Barrier::None && unanswered == 0; }
};

}  // namespace kombalt
