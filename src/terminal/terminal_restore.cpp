#include "terminal/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "terminal/decimal.h"

namespace kombalt::terminal {
namespace {

int gFd = -1;
termios gSaved{}, gRaw{};
volatile sig_atomic_t gRawActive = 0;
volatile sig_atomic_t gCursorRow = 0, gCursorCol = 0;
volatile sig_atomic_t gRepaint = 0;
// How often the terminal was resized, and the program stopped or continued: a timed stretch
// over which either grew was disturbed.
volatile sig_atomic_t gResized = 0, gStopped = 0;
// The restore's modes in two buffers: a new sequence is written into the one a signal handler
// does not read, then made the one it reads.
struct Modes {
  char bytes[128];
  size_t length;
};
Modes gModes[2] = {{"\x1b[0m\x1b[?25h", 10}, {}};
volatile sig_atomic_t gModesInUse = 0;
volatile sig_atomic_t gAwaitedReplies = 0;
volatile sig_atomic_t gDrainMillis = 200;
constexpr int kSignalWriteMillis = 1000;

// Every catchable signal whose default ends the process, beside the crashes below and the
// real-time signals; SIGPIPE and SIGXFSZ are ignored instead, so that a write to a closed pipe or
// past the file-size limit fails like any other write.
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGTRAP, SIGVTALRM, SIGPROF,
                                 SIGSYS,  SIGXCPU, SIGIO,   SIGPWR,    SIGSTKFLT};
// A crash restores the terminal too, then dies as it would have; under AddressSanitizer its own
// handlers report the crash instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCrashSignals[] = {SIGABRT};
#else
constexpr int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
#endif

void writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

int64_t monotonicMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes what finds room before `deadline` (a terminal that stopped reading leaves the rest);
// the descriptor is made non-blocking for it, and put back.
void writeUntil(int fd, const char* p, size_t n, int64_t deadline) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= size_t(w);
      continue;
    }
    const int64_t left = deadline - monotonicMillis();
    if (left <= 0 || (w < 0 && errno != EAGAIN && errno != EINTR)) break;
    pollfd out{fd, POLLOUT, 0};
    poll(&out, 1, int(left));
  }
  fcntl(fd, F_SETFL, flags);
}

// Reads until `awaited` answers have ended (a CSI's final byte, a control string's ST or BEL)
// or the time is up; what is read is dropped.
void drainUntil(int fd, int awaited, int64_t deadline) {
  enum { Ground, Escape, Csi, String, StringEscape } state = Ground;
  char buf[256];
  while (awaited > 0) {
    const int64_t left = deadline - monotonicMillis();
    if (left <= 0) return;
    pollfd in{fd, POLLIN, 0};
    if (poll(&in, 1, int(left)) <= 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      const uint8_t b = uint8_t(buf[i]);
      switch (state) {
        case Ground:
          if (b == 0x1B) state = Escape;
          break;
        case Escape:
          state = b == '[' ? Csi : b == 'P' || b == ']' ? String : Ground;
          break;
        case Csi:
          if (b >= 0x40 && b <= 0x7E) state = Ground, --awaited;
          break;
        case String:
          if (b == 0x07) state = Ground, --awaited;
          if (b == 0x1B) state = StringEscape;
          break;
        case StringEscape:
          if (b == '\\') --awaited;
          state = b == '\\' ? Ground : String;
          break;
      }
    }
  }
}

size_t restoreBytes(char* buf) {
  const Modes& modes = gModes[gModesInUse];
  size_t n = modes.length;
  memcpy(buf, modes.bytes, n);
  buf[n++] = '\x1b';
  buf[n++] = '[';
  n += formatDecimal(buf + n, unsigned(gCursorRow + 1));
  buf[n++] = ';';
  n += formatDecimal(buf + n, unsigned(gCursorCol + 1));
  buf[n++] = 'H';
  return n;
}

bool setRaw() {
  if (gFd < 0 || tcsetattr(gFd, TCSADRAIN, &gRaw) != 0) return false;
  gRawActive = 1;
  return true;
}

void onFatalSignal(int sig) {
  restoreTerminalFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void onStop(int) {
  const int saved = errno;
  restoreTerminalFromSignal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  signal(SIGTSTP, onStop);
  setRaw();
  gStopped = gStopped + 1;
  gRepaint = 1;
  errno = saved;
}

// After SIGSTOP (which cannot be caught) the shell may have put its own settings back while the
// program was stopped: raw mode is applied again on every resume, whatever was believed.
void onContinue(int) {
  const int saved = errno;
  if (gFd >= 0) setRaw();
  gStopped = gStopped + 1;
  gRepaint = 1;
  errno = saved;
}

void onResize(int) {
  gResized = gResized + 1;
  gRepaint = 1;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void rememberTerminal(int fd, const termios& found) {
  gFd = fd;
  gSaved = found;
}

void forgetTerminal() {
  gFd = -1;
}

bool enterRawMode() {
  gRaw = gSaved;
  // No echo, no line editing, no signals from keys: Ctrl+C arrives as 03h, as it did on DOS.
  gRaw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  gRaw.c_oflag &= ~tcflag_t(OPOST);
  gRaw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  gRaw.c_cflag = (gRaw.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
  gRaw.c_cc[VMIN] = 1;
  gRaw.c_cc[VTIME] = 0;
  return setRaw();
}

void rememberCursor(int row, int col) {
  gCursorRow = row;
  gCursorCol = col;
}

void setRestoreModes(std::string_view modes) {
  Modes& next = gModes[1 - gModesInUse];
  next.length = std::min(modes.size(), sizeof next.bytes);
  memcpy(next.bytes, modes.data(), next.length);
  gModesInUse = 1 - gModesInUse;
}

void restoreTerminalNow() {
  if (gFd < 0 || !gRawActive) return;
  char buf[sizeof gModes[0].bytes + 32];
  writeAll(gFd, buf, restoreBytes(buf));
  tcsetattr(gFd, TCSADRAIN, &gSaved);
  gRawActive = 0;
}

void restoreTerminalFromSignal() {
  if (gFd < 0 || !gRawActive) return;
  const int saved = errno;
  char buf[sizeof gModes[0].bytes + 32];
  writeUntil(gFd, buf, restoreBytes(buf), monotonicMillis() + kSignalWriteMillis);
  drainUntil(gFd, gAwaitedReplies, monotonicMillis() + gDrainMillis);
  tcsetattr(gFd, TCSANOW, &gSaved);
  gRawActive = 0;
  errno = saved;
}

void setAwaitedReplies(int count) {
  gAwaitedReplies = count;
}

void setAnswerDrain(int milliseconds) {
  gDrainMillis = milliseconds;
}

int answerDrainMillis() {
  return gDrainMillis;
}

void installSignalHandlers() {
  for (int sig : kFatalSignals) install(sig, onFatalSignal);
  for (int sig : kCrashSignals) install(sig, onFatalSignal);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, onFatalSignal);
  install(SIGTSTP, onStop);
  install(SIGCONT, onContinue);
  install(SIGWINCH, onResize);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void removeSignalHandlers() {
  for (int sig : kFatalSignals) signal(sig, SIG_DFL);
  for (int sig : kCrashSignals) signal(sig, SIG_DFL);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signal(sig, SIG_DFL);
  signal(SIGTSTP, SIG_DFL);
  signal(SIGCONT, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
}

SignalCounts repaintSignals() {
  return {uint32_t(gResized), uint32_t(gStopped)};
}

bool takeRepaintRequest() {
  if (!gRepaint) return false;
  gRepaint = 0;
  return true;
}

}  // namespace kombalt::terminal
