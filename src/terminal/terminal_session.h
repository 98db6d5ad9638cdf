// The controlling terminal for the whole run: /dev/tty in raw mode, its size, the start-up probes
// (left/right margins, ambiguous width), keyboard input through the key decoder, output in one
// write a step (the renderer's output written before every wait and stamp), the measurement
// barrier, and the terminal put back on every way out.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/result.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_display.h"

namespace kombalt::terminal {

struct TerminalSize {
  int rows = 0, columns = 0;
  int xpixel = 0, ypixel = 0;
};

// The machine a terminal of this size gives: each dimension capped at 255, the mode from the
// size, character height and font from the pixel size where the terminal reports one.
platform::MachineConfig configForTerminal(const TerminalSize& size);

// What the start-up probe learnt from the terminal's answers (up to and including DA1):
// `?69;1$y` or `?69;2$y` means left/right margins work, `?2026;1$y` or `;2$y` synchronized
// output; a cursor report in column 3 after one ambiguous glyph written in column 1 means such
// glyphs are drawn wide; DECRQSS of DECSCUSR gives the cursor style to put back at the end.
// XTVERSION and DA2 say who the terminal is; a status request answered says the stamps can wait
// for that answer.
constexpr const char* kProbeQuery =
    "\x1b[?69$p\x1b[?2026$p\r\xe2\x94\x80\x1b[6n\x1bP$q q\x1b\\\x1b[>0q\x1b[>c\x1b[5n\x1b[c";
TerminalCaps capsFromReplies(const std::vector<InputEvent>& replies);

struct TerminalIdentity {
  std::string version;              // XTVERSION's answer, e.g. "tmux 3.3a"
  std::string secondaryAttributes;  // DA2's parameters, e.g. "41;390;0"
};
TerminalIdentity identityFromReplies(const std::vector<InputEvent>& replies);
// The barrier a terminal's probe answers give: the status request where it answered that (the
// probe asks it before DA1), else the cursor report where it gave one, else none.
Barrier barrierFromReplies(const std::vector<InputEvent>& replies);

class TerminalSession final : public platform::KeySource, public OutputSink {
 public:
  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession() override;

  // Opens the controlling terminal; fails, saying why, where there is none.
  Result<> open();
  TerminalSize size() const;
  // Raw mode and the signal handlers that restore the terminal on every way out.
  void enterRaw();
  TerminalCaps probe();
  const TerminalIdentity& identity() const { return identity_; }
  Barrier barrier() const { return barrier_; }
  bool probeAnswered() const { return probeAnswered_; }
  // The barrier request's round trip with nothing drawn (median of a few); -1 where unknown.
  int64_t roundTripMicros() const { return roundTrip_; }
  void attach(platform::Machine* machine, TerminalDisplay* display);
  // The terminal as it was found: modes reset, cursor at the BIOS cursor, termios restored.
  void restore();

  // What the renderer sends, counted; the session's own queries go through writeRaw.
  void write(std::string_view bytes) override;
  void scrolledInMargins() override;
  void pump(platform::KeyBuffer& buffer, uint32_t ticksNow) override;
  void wait(platform::KeyBuffer& buffer, uint32_t ticksNow, int64_t timeoutMicros) override;
  // Returns once the terminal has parsed everything written so far (or after a bounded wait): 0,
  // or the time the output was drained where the answer did not come.
  uint64_t waitUntilShown();
  // How long a stamp waits for its answer; one that does not come ends the waiting for good.
  static constexpr int kStampWaitMs = 2000;
  static constexpr int kProbeWaitMs = 1000;

 private:
  // Reads what the terminal sent within `timeoutMs` (-1: no limit) and decodes it.
  void readInput(int timeoutMs);
  void takeKeys(platform::KeyBuffer& buffer);
  void writeRaw(std::string_view bytes);
  void handleEvents();
  void checkSignals();
  // The terminal's size now, and a repaint at the next service call.
  void prepareRepaint();
  // A request written to the terminal and the kind of answer that closes it. An answer closes
  // the first request of its kind still open. A terminal answers in the order it was asked, so
  // the requests before it were let pass: nothing waits for them any more, but they stay owed
  // until they come or the drain at the end gives up, since a multiplexer that answers some
  // requests itself and passes others on answers out of order.
  struct Request {
    uint32_t serial;
    InputEvent::Kind answer;
    bool passed = false;  // a later request was answered first
  };
  uint32_t ask(std::string_view bytes, std::initializer_list<InputEvent::Kind> answers);
  void closeRequests(const InputEvent& reply);
  // Waits until request `serial` is closed: true where its own answer closed it.
  bool awaitAnswer(uint32_t serial, int timeoutMs);
  void measureRoundTrip();
  // Answers still on their way are taken in here rather than left for the shell.
  void drainAnswers();
  uint64_t now() const;
  // The signal counts into the machine's terminal record.
  void noteSignals();

  int fd_ = -1;
  bool raw_ = false;
  platform::Machine* machine_ = nullptr;
  TerminalDisplay* display_ = nullptr;
  KeyDecoder decoder_;
  std::vector<InputEvent> events_;
  std::vector<platform::KeyStroke> pendingKeys_;
  std::vector<InputEvent> replies_;
  std::deque<Request> open_;  // requests not yet answered (passed ones too), oldest first
  uint32_t nextSerial_ = 1;
  uint32_t awaited_ = 0;          // the request a wait is for
  bool awaitedAnswered_ = false;  // it was closed by its own answer
  Barrier barrier_ = Barrier::Status;
  bool timedByWrite_ = false;  // a stamp went unanswered: the rest are timed by write()
  bool probeAnswered_ = false;
  int64_t roundTrip_ = -1;
  TerminalIdentity identity_;
};

}  // namespace kombalt::terminal
