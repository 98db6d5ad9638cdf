#include "terminal/key_decoder.h"

#include "terminal/glyphs.h"

namespace kombalt::terminal {
namespace {

platform::KeyStroke extended(uint8_t scanCode) {
  return platform::KeyStroke{scanCode, 0};
}

InputEvent keyEvent(platform::KeyStroke k) {
  return InputEvent{InputEvent::Key, k};
}

// The number of a `CSI n ~` key.
uint8_t tildeKey(int n, int modifier) {
  switch (n) {
    case 1:
    case 7:
      return modifier == 5 ? platform::scan::kCtrlHome : platform::scan::kHome;
    case 2:
      return platform::scan::kInsert;
    case 3:
      return platform::scan::kDelete;
    case 4:
    case 8:
      return platform::scan::kEnd;
    case 5:
      return platform::scan::kPgUp;
    case 6:
      return platform::scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return uint8_t(platform::scan::kF1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return uint8_t(platform::scan::kF1 + 5 + n - 17);
    case 23:
      return platform::scan::kF11;
    case 24:
      return platform::scan::kF12;
    default:
      return 0;
  }
}

uint8_t cursorKey(uint8_t final) {
  switch (final) {
    case 'A':
      return platform::scan::kUp;
    case 'B':
      return platform::scan::kDown;
    case 'C':
      return platform::scan::kRight;
    case 'D':
      return platform::scan::kLeft;
    case 'H':
      return platform::scan::kHome;
    case 'F':
      return platform::scan::kEnd;
    default:
      return 0;
  }
}

uint8_t functionKey(uint8_t final) {  // SS3 P-S and CSI 1;m P-S
  return (final >= 'P' && final <= 'S') ? uint8_t(platform::scan::kF1 + final - 'P') : 0;
}

}  // namespace

uint64_t KeyDecoder::deadline() const {
  if (state_ == Ground) return 0;
  const bool string = state_ == String || state_ == StringEscape;
  return since_ + (string ? kStringWaitMicros : kEscapeWaitMicros);
}

void KeyDecoder::feed(const uint8_t* bytes, size_t n, uint64_t now, std::vector<InputEvent>& out) {
  expire(now, out);
  for (size_t i = 0; i < n; ++i) {
    if (state_ == Ground) since_ = now;
    // A line feed right after a carriage return in the same read is the same Enter.
    if (bytes[i] == 0x0A && i > 0 && bytes[i - 1] == 0x0D && state_ == Ground) continue;
    byte(bytes[i], out);
  }
}

void KeyDecoder::expire(uint64_t now, std::vector<InputEvent>& out) {
  if (state_ == Ground || now < deadline()) return;
  if (state_ == Escape) out.push_back(keyEvent({platform::scan::kEscape, 0x1B}));
  state_ = Ground;  // anything else left unfinished is swallowed
}

void KeyDecoder::byte(uint8_t b, std::vector<InputEvent>& out) {
  switch (state_) {
    case Ground:
      return ground(b, out);
    case Escape:
      return escape(b, out);
    case Csi:
      return csi(b, out);
    case Ss3:
      return ss3(b, out);
    case LinuxFn:
      return linuxFunctionKey(b, out);
    case String:
      controlString(b);
      if (b == 0x07) stringEnded(out);
      return;
    case StringEscape:
      state_ = b == '\\' ? Ground : String;  // ST ends the string
      if (state_ == Ground) stringEnded(out);
      return;
    case Utf8:
      return utf8(b, out);
  }
}

void KeyDecoder::escape(uint8_t b, std::vector<InputEvent>& out) {
  if (b == '[') {
    state_ = Csi;
    paramCount_ = 0;
    params_[0] = params_[1] = 0;
    prefix_ = intermediate_ = 0;
    text_.clear();
  } else if (b == 'O') {
    state_ = Ss3;
  } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
    state_ = String;
    deviceString_ = b == 'P';
    text_.clear();
  } else if (b == 0x1B) {
    out.push_back(keyEvent({platform::scan::kEscape, 0x1B}));  // the first of two Escapes
  } else {
    state_ = Ground;  // Alt with a key: no PC key of ours
  }
}

void KeyDecoder::csi(uint8_t b, std::vector<InputEvent>& out) {
  if (b >= 0x20 && b <= 0x3F && text_.size() < kReplyTextLimit) text_ += char(b);
  if (b >= '0' && b <= '9') {
    if (paramCount_ == 0) paramCount_ = 1;
    int& p = params_[paramCount_ - 1];
    if (p < 100000) p = p * 10 + (b - '0');
  } else if (b == ';' || b == ':') {
    if (paramCount_ == 0) paramCount_ = 1;
    if (paramCount_ < 4) params_[paramCount_++] = 0;
  } else if (b >= '<' && b <= '?') {
    prefix_ = char(b);
  } else if (b >= 0x20 && b <= 0x2F) {
    intermediate_ = char(b);
  } else if (b == '[' && paramCount_ == 0 && !prefix_) {
    state_ = LinuxFn;
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = Ground;
    csiFinal(b, out);
  } else {
    state_ = b == 0x1B ? Escape : Ground;  // a control byte cuts the sequence off
  }
}

void KeyDecoder::ss3(uint8_t b, std::vector<InputEvent>& out) {
  if ((b >= '0' && b <= '9') || b == ';') return;  // modifiers
  state_ = Ground;
  if (b >= 0x40 && b <= 0x7E) ss3Final(b, out);
}

// The Linux console's F1-F5: CSI [ A to CSI [ E.
void KeyDecoder::linuxFunctionKey(uint8_t b, std::vector<InputEvent>& out) {
  state_ = Ground;
  if (b >= 'A' && b <= 'E')
    out.push_back(keyEvent(extended(uint8_t(platform::scan::kF1 + b - 'A'))));
}

// OSC, DCS, APC, PM and SOS strings end with BEL or ST.
void KeyDecoder::controlString(uint8_t b) {
  if (b == 0x07)
    state_ = Ground;
  else if (b == 0x1B)
    state_ = StringEscape;
  else if (b >= 0x20 && b != 0x7F && text_.size() < kReplyTextLimit)
    text_ += char(b);
}

// XTVERSION answers DCS > | name ST; the cursor style request DCS 1 $ r Ps SP q ST, with Ps one
// digit of DECSCUSR (0 to 6); any other answer to it (DCS 0 $ r ST: not understood) is no style.
void KeyDecoder::stringEnded(std::vector<InputEvent>& out) {
  if (!deviceString_) return;
  if (text_.starts_with(">|"))
    out.push_back({InputEvent::TerminalVersion, {}, 0, 0, text_.substr(2)});
  if (text_.size() == 6 && text_.starts_with("1$r") && text_[3] >= '0' && text_[3] <= '6' &&
      text_.ends_with(" q"))
    out.push_back({InputEvent::CursorStyle, {}, text_[3] - '0'});
}

void KeyDecoder::utf8(uint8_t b, std::vector<InputEvent>& out) {
  if ((b & 0xC0) != 0x80) {  // broken: drop what was collected, read b afresh
    state_ = Ground;
    ground(b, out);
    return;
  }
  codepoint_ = codepoint_ << 6 | (b & 0x3F);
  if (--utf8Left_ == 0) {
    state_ = Ground;
    utf8Done(out);
  }
}

void KeyDecoder::ground(uint8_t b, std::vector<InputEvent>& out) {
  if (b == 0x1B) {
    state_ = Escape;
  } else if (b == 0x0D || b == 0x0A) {
    // alacritty and tmux send a lone LF for keypad Enter: it is Enter, not Ctrl+J.
    out.push_back(keyEvent({platform::scan::kEnter, 0x0D}));
  } else if (b == 0x7F || b == 0x08) {
    out.push_back(keyEvent({platform::scan::kBackspace, 0x08}));
  } else if (b == 0x09) {
    out.push_back(keyEvent({platform::scan::kTab, 0x09}));
  } else if (b == 0x00) {
    out.push_back(keyEvent(extended(0x03)));  // Ctrl+@ is an extended key on the PC
  } else if (b < 0x80) {
    out.push_back(keyEvent({0, b}));
  } else if (b >= 0xC2 && b <= 0xF4) {
    state_ = Utf8;
    utf8Left_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    codepoint_ = b & (b < 0xE0 ? 0x1F : b < 0xF0 ? 0x0F : 0x07);
  }
  // Any other byte is no UTF-8 lead: dropped.
}

void KeyDecoder::utf8Done(std::vector<InputEvent>& out) {
  if (codepoint_ < 0x80) return;  // an overlong form
  const uint16_t sjis = platform::cp932FromUnicode(codepoint_);
  if (sjis == 0) return;  // no CP932 form
  if (sjis > 0xFF) out.push_back(keyEvent({0, uint8_t(sjis >> 8)}));
  out.push_back(keyEvent({0, uint8_t(sjis)}));
}

void KeyDecoder::csiFinal(uint8_t final, std::vector<InputEvent>& out) {
  const int p0 = params_[0], p1 = paramCount_ > 1 ? params_[1] : 0;
  if (prefix_ == '?') {
    if (final == 'c' && !intermediate_) out.push_back({InputEvent::DeviceAttributes});
    if (final == 'y' && intermediate_ == '$') out.push_back({InputEvent::ModeReport, {}, p0, p1});
    return;
  }
  if (prefix_ == '>' && final == 'c') {
    out.push_back({InputEvent::SecondaryAttributes, {}, p0, p1, text_.substr(1)});
    return;
  }
  if (prefix_ || intermediate_) return;  // ANSI mode reports and the like
  uint8_t k = 0;
  switch (final) {
    case 'n':
      // The answer to a status request: 0 "ready", 3 "malfunction"; either says the terminal has
      // parsed everything before the request.
      if (paramCount_ == 1) out.push_back({InputEvent::StatusReport, {}, p0});
      return;
    case 'R':
      if (paramCount_ >= 2) {
        out.push_back({InputEvent::CursorReport, {}, p0, p1});
        return;
      }
      k = functionKey(final);
      break;
    case 'H':
      k = p1 == 5 ? platform::scan::kCtrlHome : platform::scan::kHome;
      break;
    case 'P':
      k = paramCount_ == 0 ? platform::scan::kDelete : functionKey(final);
      break;  // st: CSI P
    case 'Q':
    case 'S':
      k = paramCount_ ? functionKey(final) : 0;
      break;
    case 'h':
      k = (paramCount_ == 1 && p0 == 4) ? platform::scan::kInsert : 0;
      break;  // st: CSI 4 h
    case 'Z':
      k = platform::scan::kTab;
      break;  // Shift+Tab
    case '~':
      k = tildeKey(p0, p1);
      break;
    case '^':
      k = p0 == 7 || p0 == 1 ? platform::scan::kCtrlHome : 0;
      break;  // urxvt: Ctrl
    default:
      k = cursorKey(final);
      break;
  }
  if (k) out.push_back(keyEvent(extended(k)));
}

void KeyDecoder::ss3Final(uint8_t final, std::vector<InputEvent>& out) {
  if (final == 'M') {
    out.push_back(keyEvent({platform::scan::kEnter, 0x0D}));  // keypad Enter
    return;
  }
  const uint8_t k = functionKey(final) ? functionKey(final) : cursorKey(final);
  if (k) out.push_back(keyEvent(extended(k)));
}

}  // namespace kombalt::terminal
