// What the screen's terminal said of itself and how the session went, for reports beyond the
// screen (the engine reads it at the end of a run): identity, capabilities, the bytes the
// renderer sent, and whether every measurement stamp was taken at the terminal's answer.
#pragma once

#include <cstdint>
#include <string>

namespace kombalt {

struct TerminalReport {
  bool present = false;  // false on a screen with no terminal behind it
  int rows = 0, columns = 0;
  std::string term, termProgram;             // TERM and TERM_PROGRAM
  std::string version, secondaryAttributes;  // XTVERSION and DA2 answers, where it gave them
  bool leftRightMargins = false, wideAmbiguous = false;
  bool synchronizedOutput = false, synchronizedUsed = false;
  bool stampsAnswered = true;
  uint64_t bytesWritten = 0, writes = 0;
};

TerminalReport queryTerminal();
// The bytes the renderer has sent so far, and in how many writes (0 without a terminal).
uint64_t terminalBytesWritten();
uint64_t terminalWrites();

}  // namespace kombalt
