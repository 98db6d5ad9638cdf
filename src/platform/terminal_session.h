// The controlling terminal for the whole run: /dev/tty in raw mode, its size, the start-up probes
// (left/right margins, ambiguous width), keyboard input through the key decoder, output in one
// write a step (the renderer's output written before every wait and stamp), the measurement
// barrier, and the terminal put back on every way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/terminal_display.h"

namespace kombalt::platform {

struct TerminalSize {
  int rows = 0, columns = 0;
  int xpixel = 0, ypixel = 0;
};

// The machine a terminal of this size gives: each dimension capped at 255, the mode from the
// size, character height and font from the pixel size where the terminal reports one.
MachineConfig configForTerminal(const TerminalSize& size);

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

class TerminalSession final : public KeySource, public OutputSink {
 public:
  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession() override;

  // Opens the controlling terminal; false, with the reason in `error`, when there is none.
  bool open(std::string& error);
  TerminalSize size() const;
  // Raw mode and the signal handlers that restore the terminal on every way out.
  void enterRaw();
  TerminalCaps probe();
  const TerminalIdentity& identity() const { return identity_; }
  Barrier barrier() const { return barrier_; }
  void attach(Machine* machine, TerminalDisplay* display);
  // The terminal as it was found: modes reset, cursor at the BIOS cursor, termios restored.
  void restore();

  // What the renderer sends, counted; the session's own queries go through writeRaw.
  void write(std::string_view bytes) override;
  void pump(KeyBuffer& buffer, uint32_t ticksNow) override;
  void wait(KeyBuffer& buffer, uint32_t ticksNow, int64_t timeoutMicros) override;
  // Returns once the terminal has parsed everything written so far (or after a bounded wait).
  void waitUntilShown();

 private:
  // Reads what the terminal sent within `timeoutMs` (-1: no limit) and decodes it.
  void readInput(int timeoutMs);
  void takeKeys(KeyBuffer& buffer);
  void writeRaw(std::string_view bytes);
  void handleEvents();
  void checkSignals();
  // The terminal's size now, and a repaint at the next service call.
  void prepareRepaint();
  bool awaitReply(InputEvent::Kind kind, int timeoutMs);
  // The signal counts into the machine's terminal record.
  void noteSignals();

  int fd_ = -1;
  bool raw_ = false;
  Machine* machine_ = nullptr;
  TerminalDisplay* display_ = nullptr;
  KeyDecoder decoder_;
  std::vector<InputEvent> events_;
  std::vector<KeyStroke> pendingKeys_;
  std::vector<InputEvent> replies_;
  int outstandingStatus_ = 0;  // device status requests not yet answered
  int outstandingCursor_ = 0;  // cursor-position requests not yet answered
  Barrier barrier_ = Barrier::Status;
  TerminalIdentity identity_;
};

}  // namespace kombalt::platform
