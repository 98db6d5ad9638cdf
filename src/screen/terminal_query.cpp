#include "screen/terminal_query.h"

#include "platform/video.h"
#include "screen/outside_text.h"

namespace kombalt {

TerminalReport queryTerminal() {
  const platform::TerminalInfo& t = platform::videoTerminal();
  TerminalReport r;
  r.present = t.present;
  r.rows = t.rows;
  r.columns = t.columns;
  // What the environment and the terminal say of it is outside input.
  r.term = validUtf8(t.term);
  r.termProgram = validUtf8(t.termProgram);
  r.multiplexer = t.multiplexer;
  r.version = validUtf8(t.version);
  r.secondaryAttributes = validUtf8(t.secondaryAttributes);
  r.probeAnswered = t.probeAnswered;
  r.leftRightMargins = t.leftRightMargins;
  r.wideAmbiguous = t.wideAmbiguous;
  r.widthKnown = t.widthKnown;
  r.synchronizedOutput = t.synchronizedOutput;
  r.synchronizedUsed = t.synchronizedUsed;
  r.barrier = t.barrier == platform::Barrier::Status   ? Barrier::Status
              : t.barrier == platform::Barrier::Cursor ? Barrier::Cursor
                                                       : Barrier::None;
  r.roundTripMicros = t.roundTripMicros;
  r.unanswered = t.unanswered;
  r.bytesWritten = t.bytesWritten;
  r.writes = t.writes;
  return r;
}

uint64_t terminalBytesWritten() {
  return platform::videoTerminal().bytesWritten;
}

uint64_t terminalWrites() {
  return platform::videoTerminal().writes;
}

Disturbances terminalDisturbances() {
  const platform::TerminalInfo& t = platform::videoTerminal();
  return {t.resized, t.stopped, t.unanswered};
}

const char* barrierName(Barrier b) {
  switch (b) {
    case Barrier::Status:
      return "status";
    case Barrier::Cursor:
      return "cursor";
    case Barrier::None:
      break;
  }
  return "none";
}

}  // namespace kombalt
