#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/median.h"
#include "terminal/glyphs.h"
#include "terminal/terminal_restore.h"

namespace kombalt::terminal {
namespace {

TerminalSession* gSession = nullptr;

void restoreAtExit() {
  if (gSession) gSession->restore();
}

}  // namespace

TerminalCaps capsFromReplies(const std::vector<InputEvent>& replies) {
  TerminalCaps caps;
  caps.ambiguousUnsure = true;  // until the cursor report says where the glyph ended
  for (const InputEvent& e : replies) {
    const bool set = e.b == 1 || e.b == 2;
    if (e.kind == InputEvent::ModeReport && e.a == 69) caps.leftRightMargins = set;
    if (e.kind == InputEvent::ModeReport && e.a == 2026) caps.synchronizedOutput = set;
    if (e.kind == InputEvent::CursorReport)
      caps.wideAmbiguous = e.b == 3, caps.ambiguousUnsure = false;
    if (e.kind == InputEvent::CursorStyle) caps.cursorStyle = e.a;
  }
  return caps;
}

Barrier barrierFromReplies(const std::vector<InputEvent>& replies) {
  bool status = false, cursor = false;
  for (const InputEvent& e : replies) {
    status = status || e.kind == InputEvent::StatusReport;
    cursor = cursor || e.kind == InputEvent::CursorReport;
  }
  return status ? Barrier::Status : cursor ? Barrier::Cursor : Barrier::None;
}

TerminalIdentity identityFromReplies(const std::vector<InputEvent>& replies) {
  TerminalIdentity id;
  for (const InputEvent& e : replies) {
    if (e.kind == InputEvent::TerminalVersion) id.version = e.text;
    if (e.kind == InputEvent::SecondaryAttributes) id.secondaryAttributes = e.text;
  }
  return id;
}

platform::MachineConfig configForTerminal(const TerminalSize& size) {
  platform::MachineConfig c;
  c.rows = std::clamp(size.rows, 1, 255);
  c.columns = std::clamp(size.columns, 1, 255);
  const int height = size.ypixel > 0 && size.rows > 0 ? size.ypixel / size.rows : 16;
  const int width = size.xpixel > 0 && size.columns > 0 ? size.xpixel / size.columns : 8;
  c.charHeight = uint8_t(std::clamp(height, 1, 255));
  c.fontWidth = uint8_t(std::clamp(width, 1, 255));
  c.fontHeight = c.charHeight;
  return c;
}

TerminalSession::~TerminalSession() {
  restore();
  if (gSession == this) gSession = nullptr;
  if (fd_ >= 0) ::close(fd_);
  forgetTerminal();
}

Result<> TerminalSession::open() {
  fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0)
    return failure(std::string("no terminal to run in (/dev/tty: ") + strerror(errno) + ")");
  termios found{};
  if (tcgetattr(fd_, &found) != 0)
    return failure(std::string("/dev/tty is not a terminal: ") + strerror(errno));
  rememberTerminal(fd_, found);
  return {};
}

TerminalSize TerminalSession::size() const {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0) return TerminalSize{};
  return TerminalSize{ws.ws_row, ws.ws_col, ws.ws_xpixel, ws.ws_ypixel};
}

void TerminalSession::enterRaw() {
  gSession = this;
  // The glyph tables are built before the exit handler is registered, so that they are still
  // there when it runs.
  glyphTables();
  std::atexit(restoreAtExit);
  installSignalHandlers();
  enterRawMode();
  raw_ = true;
}

TerminalCaps TerminalSession::probe() {
  // Margins mode asked with DECRQM, the width of an ambiguous glyph measured with a cursor
  // report, and DA1 last: every terminal answers it, so it closes the probe.
  ask(kProbeQuery,
      {InputEvent::ModeReport, InputEvent::ModeReport, InputEvent::CursorReport,
       InputEvent::CursorStyle, InputEvent::TerminalVersion, InputEvent::SecondaryAttributes,
       InputEvent::StatusReport, InputEvent::DeviceAttributes});
  // What a terminal that never closes the probe did answer still counts; its barrier stays the
  // status request, whose answers are paired with their requests however late they come.
  probeAnswered_ = awaitAnswer(nextSerial_ - 1, kProbeWaitMs);
  TerminalCaps caps = capsFromReplies(replies_);
  identity_ = identityFromReplies(replies_);
  if (probeAnswered_) barrier_ = barrierFromReplies(replies_);
  replies_.clear();
  const char* term = getenv("TERM");
  caps.scrollUpDown = !(term && strncmp(term, "linux", 5) == 0);  // the Linux console lacks SU/SD
  writeRaw("\r \r");
  if (probeAnswered_) measureRoundTrip();
  // Answers still owed at the end are waited for a little longer than they take to come.
  setAnswerDrain(roundTrip_ < 0 ? 1000 : int(std::min<int64_t>(1000, 200 + roundTrip_ / 500)));
  return caps;
}

// A few barrier requests with nothing drawn: what every figure holds beside the terminal's own
// time (on a local terminal tens of microseconds, over a network link its latency).
void TerminalSession::measureRoundTrip() {
  if (barrier_ == Barrier::None) return;
  constexpr int kTrips = 5;
  uint64_t trips[kTrips];
  for (uint64_t& trip : trips) {
    const uint64_t start = platform::steadyMicros();
    const bool status = barrier_ == Barrier::Status;
    const uint32_t serial = ask(status ? "\x1b[5n" : "\x1b[6n",
                                {status ? InputEvent::StatusReport : InputEvent::CursorReport});
    const bool answered = awaitAnswer(serial, kProbeWaitMs);
    replies_.clear();
    if (!answered) return;
    trip = platform::steadyMicros() - start;
  }
  roundTrip_ = int64_t(medianMicros(trips, kTrips));
}

// The request is owed before it is sent: a signal right after the write must wait for its answer
// too, or the drain would count that answer for an older one and leave the older for the shell.
uint32_t TerminalSession::ask(std::string_view bytes,
                              std::initializer_list<InputEvent::Kind> answers) {
  for (const InputEvent::Kind kind : answers) open_.push_back({nextSerial_++, kind});
  setAwaitedReplies(int(open_.size()));
  writeRaw(bytes);
  return nextSerial_ - 1;
}

void TerminalSession::closeRequests(const InputEvent& reply) {
  const auto it = std::find_if(open_.begin(), open_.end(),
                               [&](const Request& r) { return r.answer == reply.kind; });
  if (it == open_.end()) return;  // an answer nobody asked for (or a key that looks like one)
  for (auto r = open_.begin(); r != it; ++r) {
    r->passed = true;
    if (r->serial == awaited_) awaitedAnswered_ = false, awaited_ = 0;  // let pass
  }
  if (it->serial == awaited_) awaitedAnswered_ = true, awaited_ = 0;
  open_.erase(it);
  setAwaitedReplies(int(open_.size()));
}

void TerminalSession::attach(platform::Machine* machine, TerminalDisplay* display) {
  machine_ = machine;
  display_ = display;
}

void TerminalSession::restore() {
  if (!raw_) return;
  raw_ = false;
  if (display_) display_->flush(FlushReason::Restore);  // what was drawn last
  drainAnswers();
  if (machine_) rememberCursor(machine_->cursorRow, machine_->cursorCol);
  restoreTerminalNow();
  removeSignalHandlers();
}

void TerminalSession::scrolledInMargins() {
  if (machine_) ++machine_->terminal.marginScrolls;
}

void TerminalSession::write(std::string_view bytes) {
  if (machine_) {
    machine_->terminal.bytesWritten += bytes.size();
    ++machine_->terminal.writes;
  }
  writeRaw(bytes);
}

void TerminalSession::writeRaw(std::string_view bytes) {
  // A resize or a resume while drawing: the next service call repaints the whole screen.
  if (display_ && takeRepaintRequest()) prepareRepaint();
  noteSignals();
  if (machine_) rememberCursor(machine_->cursorRow, machine_->cursorCol);
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (w <= 0) _exit(1);  // the terminal went away: nothing left to restore or tell
    p += w;
    n -= size_t(w);
  }
}

void TerminalSession::readInput(int timeoutMs) {
  if (const uint64_t due = decoder_.deadline()) {
    const uint64_t now = platform::steadyMicros();
    const int untilDue = due > now ? int((due - now + 999) / 1000) : 0;
    timeoutMs = timeoutMs < 0 ? untilDue : std::min(timeoutMs, untilDue);
  }
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, timeoutMs);
  events_.clear();
  if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
    uint8_t buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) _exit(1);  // terminal gone
    if (n > 0) decoder_.feed(buf, size_t(n), platform::steadyMicros(), events_);
  } else {
    decoder_.expire(platform::steadyMicros(), events_);
  }
  handleEvents();
}

void TerminalSession::handleEvents() {
  for (const InputEvent& e : events_) {
    if (e.kind == InputEvent::Key) {
      pendingKeys_.push_back(e.key);
      continue;
    }
    closeRequests(e);
    replies_.push_back(e);
  }
  events_.clear();
}

void TerminalSession::prepareRepaint() {
  const TerminalSize now = size();
  if (now.rows > 0 && now.columns > 0) display_->setTerminalSize(now.rows, now.columns);
  display_->requestRepaint();
}

void TerminalSession::checkSignals() {
  if (!takeRepaintRequest()) return;
  if (display_ && machine_) {
    prepareRepaint();
    display_->endCall(*machine_);
    display_->flush(FlushReason::Repaint);
  }
}

void TerminalSession::pump(platform::KeyBuffer& buffer, uint32_t) {
  checkSignals();
  readInput(0);
  takeKeys(buffer);
}

void TerminalSession::wait(platform::KeyBuffer& buffer, uint32_t, int64_t timeoutMicros) {
  checkSignals();
  if (display_) display_->flush(FlushReason::KeyWait);  // everything drawn shows while it waits
  const int ms =
      timeoutMicros < 0 ? -1 : int(std::min<int64_t>((timeoutMicros + 999) / 1000, 1 << 30));
  readInput(ms);  // poll: input, the Escape deadline, the time or a signal ends it
  checkSignals();
  takeKeys(buffer);
}

void TerminalSession::takeKeys(platform::KeyBuffer& buffer) {
  for (const platform::KeyStroke& k : pendingKeys_) buffer.push(k);  // a full buffer drops the rest
  pendingKeys_.clear();
  replies_.clear();  // nobody waits for a reply here; late answers are dropped
}

bool TerminalSession::awaitAnswer(uint32_t serial, int timeoutMs) {
  if (std::none_of(open_.begin(), open_.end(),
                   [&](const Request& r) { return r.serial == serial && !r.passed; }))
    return false;  // closed already, or let pass
  awaited_ = serial;
  const uint64_t end = platform::steadyMicros() + uint64_t(timeoutMs) * 1000;
  while (awaited_ == serial) {
    const uint64_t t = platform::steadyMicros();
    if (t >= end) {
      awaited_ = 0;
      return false;
    }
    readInput(int((end - t + 999) / 1000));
  }
  return awaitedAnswered_;
}

void TerminalSession::drainAnswers() {
  const uint64_t end = platform::steadyMicros() + uint64_t(answerDrainMillis()) * 1000;
  for (uint64_t t; !open_.empty() && (t = platform::steadyMicros()) < end;)
    readInput(int((end - t + 999) / 1000));
}

uint64_t TerminalSession::now() const {
  return machine_ && machine_->clock ? machine_->clock->monotonicMicros()
                                     : platform::steadyMicros();
}

void TerminalSession::noteSignals() {
  if (!machine_) return;
  const SignalCounts seen = repaintSignals();
  machine_->terminal.resized = seen.resized;
  machine_->terminal.stopped = seen.stopped;
}

uint64_t TerminalSession::waitUntilShown() {
  if (display_) display_->flush(FlushReason::Stamp);  // a stamp covers everything drawn before it
  uint64_t drained = 0;
  if (barrier_ != Barrier::None && !timedByWrite_) {
    // A terminal answers in the order it was asked: its answer comes once it has parsed every
    // byte before the request.
    const bool status = barrier_ == Barrier::Status;
    const uint32_t serial = ask(status ? "\x1b[5n" : "\x1b[6n",
                                {status ? InputEvent::StatusReport : InputEvent::CursorReport});
    tcdrain(fd_);
    drained = now();
    const bool answered = awaitAnswer(serial, kStampWaitMs);
    replies_.clear();  // nobody reads the answers of stamps
    if (answered) {
      drained = 0;
    } else {  // the stamp is when the output was drained; write() times the rest of the run
      timedByWrite_ = true;
      if (machine_) ++machine_->terminal.unanswered;
    }
  } else {
    tcdrain(fd_);  // timed by write(): the kernel's drain is all there is to wait for
  }
  noteSignals();  // a signal before the stamp belongs to the stretch it ends
  return drained;
}

}  // namespace kombalt::terminal
