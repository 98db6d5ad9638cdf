// The bytes the renderer sends: the buffer one write gathers, the control sequences it is made
// of, and the colours of the 256 attributes as SGR for the palette as it stands.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace kombalt::terminal {

// What the terminal can do, as its answers to the start-up probe said.
struct TerminalCaps {
  bool leftRightMargins = false;    // DECLRMM / DECSLRM
  bool wideAmbiguous = false;       // East Asian ambiguous glyphs take two columns
  bool scrollUpDown = true;         // SU / SD; else IND / RI inside the region
  bool synchronizedOutput = false;  // the terminal has mode 2026
  bool synchronize = false;         // wrap each call's output in mode 2026 (where it has it)
  int cursorStyle = -1;             // the terminal's own DECSCUSR style, 0 to 6; -1 not known
  bool ambiguousUnsure = false;     // no answer to the width probe: such a glyph may take two
};

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(std::string_view bytes) = 0;
  // The renderer scrolled a window inside left/right margins: what a part did, for its record.
  virtual void scrolledInMargins() {}
};

// The bytes gathered for one write, written with a pointer: room for a whole row is made once.
class OutputBuffer {
 public:
  char* room(size_t n) {
    if (length_ + n > bytes_.size()) bytes_.resize(std::max(bytes_.size() * 2, length_ + n));
    return bytes_.data() + length_;
  }
  void commit(const char* end) { length_ = size_t(end - bytes_.data()); }
  void append(const char* s, size_t n);
  void append(std::string_view s) { append(s.data(), s.size()); }
  void appendInt(int v);
  std::string_view view() const { return {bytes_.data(), length_}; }
  void prepend(std::string_view s) {
    room(s.size());
    std::memmove(bytes_.data() + s.size(), bytes_.data(), length_);
    std::memcpy(bytes_.data(), s.data(), s.size());
    length_ += s.size();
  }
  bool empty() const { return length_ == 0; }
  void clear() { length_ = 0; }

 private:
  std::vector<char> bytes_ = std::vector<char>(16384);
  size_t length_ = 0;
};

// The most one cell can take: a full 24-bit SGR, a three-byte glyph, a cursor move and a blank.
constexpr size_t kMaxCellBytes = 64;
constexpr size_t kMaxSequenceBytes = 32;

// ESC [ a ; b final: CUP, DECSTBM and DECSLRM, 1-based.
char* putCsiPair(char* p, int a, int b, char final);
inline void appendCsiPair(OutputBuffer& out, int a, int b, char final) {
  out.commit(putCsiPair(out.room(kMaxSequenceBytes), a, b, final));
}
// What a cursor move to the column of the row takes: ESC [ row ; column H.
size_t cursorMoveBytes(int row, int col);
// 0 hidden, 1 block, 2 underline, from the BIOS cursor shape.
int cursorStyleOf(uint16_t shape);

// The SGR of every attribute for the machine's palette, and the colours the terminal was last set
// to, so that only the half that changes is sent.
class AttributeColours {
 public:
  // The sequences for the palette as it stands; returns a bit for each VGA colour that changed.
  uint16_t update(const platform::Machine& m);
  // The terminal's colours are not known any more (after SGR 0).
  void forget() {
    fg_ = bg_ = ~0u;
    attr_ = -1;
  }
  int attr() const { return attr_; }  // the attribute last set, -1 when not known
  // The SGR of the halves that change from what the terminal has to `attr`'s.
  char* set(char* p, uint8_t attr) {
    attr_ = attr;
    const uint32_t fg = colourSpec_[attr & 15], bg = colourSpec_[attr >> 4];
    const int halves = (fg != fg_ ? 1 : 0) | (bg != bg_ ? 2 : 0);
    if (halves == 0) return p;
    fg_ = fg;
    bg_ = bg;
    const Sgr& sgr = sgr_[attr][halves - 1];
    memcpy(p, sgr.text, sizeof sgr.text);
    return p + sgr.length;
  }

 private:
  struct Sgr {
    char text[48];
    uint8_t length;
  };
  uint32_t colourSpec_[16] = {};  // per VGA colour: terminal colour index | flag, or 24-bit RGB
  Sgr sgr_[256][3] = {};          // per attribute: the foreground, the background, both
  uint32_t fg_ = ~0u, bg_ = ~0u;
  int attr_ = -1;
};

}  // namespace kombalt::terminal
