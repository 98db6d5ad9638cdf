// Terminal input bytes to PC keystrokes, pure: bytes and the time in, events out. Keys of every
// common terminal's forms become scan codes; UTF-8 becomes CP932 bytes; terminal replies become
// reply events and never keys; unknown sequences are swallowed. A sequence may be split across
// calls; a lone Escape is a key once nothing followed it for 25 ms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace kombalt::terminal {

struct InputEvent {
  enum Kind : uint8_t {
    Key,
    StatusReport,  // CSI Ps n: a holds Ps (0 ready, 3 malfunction)
    CursorReport,
    DeviceAttributes,
    ModeReport,
    SecondaryAttributes,  // DA2: text holds its parameters
    TerminalVersion,      // XTVERSION (DCS > | text ST): text holds the name and version
    CursorStyle,          // DECRQSS of DECSCUSR (DCS 1 $ r Ps SP q ST): a holds Ps, 0 to 6
  };
  Kind kind;
  platform::KeyStroke key{};
  int a = 0, b = 0;  // CursorReport: row, column (1-based); ModeReport: mode, value
  std::string text;  // no control bytes, but not necessarily valid UTF-8
};

class KeyDecoder {
 public:
  static constexpr uint64_t kEscapeWaitMicros = 25000;
  // A control string (OSC, DCS) is a reply; it is given longer to arrive whole.
  static constexpr uint64_t kStringWaitMicros = 1000000;

  void feed(const uint8_t* bytes, size_t n, uint64_t nowMicros, std::vector<InputEvent>& out);
  // Ends what waits for more input once its time is up: a lone Escape becomes the Escape key.
  void expire(uint64_t nowMicros, std::vector<InputEvent>& out);
  // When expire has something to do; 0 when nothing waits.
  uint64_t deadline() const;

 private:
  enum State : uint8_t { Ground, Escape, Csi, Ss3, LinuxFn, String, StringEscape, Utf8 };

  void byte(uint8_t b, std::vector<InputEvent>& out);
  void ground(uint8_t b, std::vector<InputEvent>& out);
  void escape(uint8_t b, std::vector<InputEvent>& out);
  void csi(uint8_t b, std::vector<InputEvent>& out);
  void ss3(uint8_t b, std::vector<InputEvent>& out);
  void linuxFunctionKey(uint8_t b, std::vector<InputEvent>& out);
  void controlString(uint8_t b);
  void stringEnded(std::vector<InputEvent>& out);
  static constexpr size_t kReplyTextLimit = 128;
  void utf8(uint8_t b, std::vector<InputEvent>& out);
  void csiFinal(uint8_t final, std::vector<InputEvent>& out);
  void ss3Final(uint8_t final, std::vector<InputEvent>& out);
  void utf8Done(std::vector<InputEvent>& out);

  State state_ = Ground;
  bool deviceString_ = false;  // the control string is a DCS
  std::string text_;           // a reply's text as it arrives, printable bytes only
  uint64_t since_ = 0;
  int params_[4] = {};
  int paramCount_ = 0;
  char prefix_ = 0, intermediate_ = 0;
  uint32_t codepoint_ = 0;
  int utf8Left_ = 0;
};

}  // namespace kombalt::terminal
