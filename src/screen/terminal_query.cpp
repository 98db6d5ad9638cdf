#include "screen/terminal_query.h"

#include "platform/video.h"

namespace kombalt {

TerminalReport queryTerminal() {
  const platform::TerminalInfo& t = platform::videoTerminal();
  TerminalReport r;
  r.present = t.present;
  r.rows = t.rows;
  r.columns = t.columns;
  r.term = t.term;
  r.termProgram = t.termProgram;
  r.version = t.version;
  r.secondaryAttributes = t.secondaryAttributes;
  r.leftRightMargins = t.leftRightMargins;
  r.wideAmbiguous = t.wideAmbiguous;
  r.synchronizedOutput = t.synchronizedOutput;
  r.synchronizedUsed = t.synchronizedUsed;
  r.stampsAnswered = t.stampsAnswered;
  r.bytesWritten = t.bytesWritten;
  return r;
}

uint64_t terminalBytesWritten() {
  return platform::videoTerminal().bytesWritten;
}

}  // namespace kombalt
