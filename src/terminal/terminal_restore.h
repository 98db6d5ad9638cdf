// The terminal put back from anywhere, a signal handler included: the state it needs is kept here
// and touched only by async-signal-safe calls (write, tcsetattr). Also the handlers that use it:
// fatal signals restore and die by the same signal, a stop restores first, a resume takes up raw
// mode again, and a resize or resume is noted for the next repaint.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string_view>

namespace kombalt::terminal {

// The terminal to restore and the settings it had when found.
void rememberTerminal(int fd, const termios& found);
void forgetTerminal();
// Raw mode, derived from the settings found; true once it is set.
bool enterRawMode();
// Where the cursor goes when the terminal is restored: the BIOS cursor position.
void rememberCursor(int row, int col);
// The modes the restore sends before the cursor move, once the probe has said what the terminal
// has; until then only the colours and the cursor's visibility are put back.
void setRestoreModes(std::string_view modes);
// The restore sequence and the termios found; does nothing when raw mode is not set.
void restoreTerminalNow();
// The same from a signal handler, bounded in time whatever the terminal does: the sequence gets
// at most a second to find room in a terminal that stopped reading, the answers still owed are
// taken in for at most the drain time, and the termios goes back at once (not after a drain).
void restoreTerminalFromSignal();

// How many answers the terminal still owes, and how long a restore waits for them, so that they
// arrive here rather than in the shell.
void setAwaitedReplies(int count);
void setAnswerDrain(int milliseconds);
int answerDrainMillis();

void installSignalHandlers();
void removeSignalHandlers();
// Whether the terminal was resized, or the program resumed, since the last call.
bool takeRepaintRequest();
// How many resizes, and stops or resumes, the handlers have seen since the program started.
struct SignalCounts {
  uint32_t resized = 0, stopped = 0;
};
SignalCounts repaintSignals();

}  // namespace kombalt::terminal
