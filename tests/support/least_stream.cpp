#include "support/least_stream.h"

#include <algorithm>
#include <cstring>

#include "terminal/glyphs.h"

namespace kombalt::testing {
namespace {

enum Kind : uint8_t { Single, Lead, Trail };

// The terminal's own colours in ANSI order, for VGA's.
constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
constexpr uint32_t kOwn = 0x80000000u;

std::string number(int v) {
  return std::to_string(v);
}

// The SGR parameter of one colour: 30-37/90-97 (40-47/100-107), or 38;2;r;g;b (48;2;r;g;b).
std::string colourParam(uint32_t spec, bool background) {
  if (spec & kOwn) {
    const int i = int(spec & 15);
    return number((i < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + (i & 7));
  }
  return std::string(background ? "48;2;" : "38;2;") + number(int(spec >> 16 & 255)) + ";" +
         number(int(spec >> 8 & 255)) + ";" + number(int(spec & 255));
}

}  // namespace

LeastStream::LeastStream(const platform::Machine& m, const std::vector<Cell>& screen,
                         bool leftRightMargins)
    : screen_(screen),
      rows_(m.rows),
      cols_(m.columns),
      margins_(leftRightMargins),
      shown_(m.vram),
      known_(size_t(m.rows) * m.columns, 0),
      right_(m.columns - 1) {}

void LeastStream::stamp() {
  shown_ = screen_;
  std::fill(known_.begin(), known_.end(), 1);
  stamps.push_back(steps.size());
  fg_ = bg_ = ~0u;
  curRow_ = curCol_ = top_ = bottom_ = -1;
  left_ = 0, right_ = margins_ ? -1 : cols_ - 1;
}

std::string LeastStream::screenBytes(const platform::Machine& m) {
  std::vector<uint8_t> kinds(static_cast<size_t>(cols_));
  const std::string before = step_;
  step_.clear();
  fg_ = bg_ = ~0u;
  curRow_ = curCol_ = -1;
  for (int r = 0; r < rows_; ++r) {
    decode(screen_.data() + size_t(r) * cols_, kinds.data());
    sendSpan(m, r, 0, cols_ - 1, kinds.data());
  }
  std::string bytes = step_;
  step_ = before;
  fg_ = bg_ = ~0u;
  curRow_ = curCol_ = -1;
  return bytes;
}

size_t LeastStream::bytesBetween(size_t a, size_t b) const {
  size_t n = 0;
  for (size_t i = stamps.at(a); i < stamps.at(b); ++i) n += steps[i].size();
  return n;
}

uint32_t LeastStream::colour(const platform::Machine& m, int vga) const {
  const platform::Rgb6 d = m.dac[m.paletteRegs[size_t(vga)]];
  if (d == platform::vgaTextColour(vga)) return kOwn | uint32_t(kAnsi[vga]);
  auto to8 = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
  return to8(d.r) << 16 | to8(d.g) << 8 | to8(d.b);
}

void LeastStream::sgr(const platform::Machine& m, uint8_t attr) {
  const uint32_t fg = colour(m, attr & 15), bg = colour(m, attr >> 4);
  if (fg == fg_ && bg == bg_) return;
  step_ += "\x1b[";
  if (fg != fg_) step_ += colourParam(fg, false);
  if (fg != fg_ && bg != bg_) step_ += ';';
  if (bg != bg_) step_ += colourParam(bg, true);
  step_ += 'm';
  fg_ = fg, bg_ = bg;
}

void LeastStream::cup(int row, int col) {
  if (row == curRow_ && col == curCol_) return;
  step_ += "\x1b[" + number(row + 1) + (col > 0 ? ";" + number(col + 1) : "") + "H";
  curRow_ = row, curCol_ = col;
}

void LeastStream::decode(const Cell* row, uint8_t* kinds) const {
  for (int c = 0; c < cols_;) {
    if (c + 1 < cols_ && terminal::cp932PairGlyph(uint8_t(row[c]), uint8_t(row[c + 1]))) {
      kinds[c++] = Lead;
      kinds[c++] = Trail;
    } else {
      kinds[c++] = Single;
    }
  }
}

void LeastStream::scrollWindow(const platform::Machine&, const platform::ScrollWindow& w) {
  const bool fullWidth = w.left == 0 && w.right == cols_ - 1;
  if (!fullWidth && !margins_) return;  // the rows that changed are sent at the step's end
  if (margins_ && (w.left != left_ || w.right != right_)) {
    step_ += "\x1b[" + number(w.left + 1) + ";" + number(w.right + 1) + "s";
    left_ = w.left, right_ = w.right, curRow_ = curCol_ = -1;
  }
  if (w.top != top_ || w.bottom != bottom_) {
    step_ += "\x1b[" + number(w.top + 1) + ";" + number(w.bottom + 1) + "r";
    top_ = w.top, bottom_ = w.bottom, curRow_ = curCol_ = -1;
  }
  step_ += w.up ? "\x1b[S" : "\x1b[T";
  const int width = w.right - w.left + 1, step = w.up ? 1 : -1;
  for (int r = w.up ? w.top : w.bottom; r != (w.up ? w.bottom : w.top); r += step) {
    const size_t to = size_t(r) * cols_ + w.left, from = size_t(r + step) * cols_ + w.left;
    std::copy_n(shown_.begin() + long(from), width, shown_.begin() + long(to));
    std::copy_n(known_.begin() + long(from), width, known_.begin() + long(to));
  }
  const size_t opened = size_t(w.up ? w.bottom : w.top) * cols_ + w.left;
  std::fill_n(known_.begin() + long(opened), width, 0);  // no colour of ours in it yet
}

void LeastStream::sendSpan(const platform::Machine& m, int row, int lo, int hi,
                           const uint8_t* kinds) {
  const Cell* cells = screen_.data() + size_t(row) * cols_;
  // Printing from left of a narrowed right margin across it would stop there.
  if (margins_ && right_ < cols_ - 1 && lo <= right_ && hi > right_) {
    step_ += "\x1b[1;" + number(cols_) + "s";
    left_ = 0, right_ = cols_ - 1, curRow_ = curCol_ = -1;
  }
  cup(row, lo);
  for (int c = lo; c <= hi;) {
    sgr(m, uint8_t(cells[c] >> 8));
    if (kinds[c] == Lead && c < hi) {
      const terminal::Glyph& g =
          *terminal::cp932PairGlyph(uint8_t(cells[c]), uint8_t(cells[c + 1]));
      step_.append(g.utf8, g.length);
      if (g.width == terminal::GlyphWidth::Ambiguous) step_ += ' ';
      c += 2;
    } else {
      const terminal::Glyph& g =
          terminal::singleByteGlyph(kinds[c] == Lead ? ' ' : uint8_t(cells[c]));
      step_.append(g.utf8, g.length);
      ++c;
    }
  }
  curCol_ = hi + 1;
  if (curCol_ >= cols_ || (margins_ && right_ < cols_ - 1 && hi == right_)) curRow_ = curCol_ = -1;
}

// What the cells lo..hi take drawn (their glyphs; colours not counted).
size_t LeastStream::glyphBytes(const Cell* row, const uint8_t* kinds, int lo, int hi) const {
  size_t n = 0;
  for (int c = lo; c <= hi; ++c)
    if (kinds[c] == Single) {
      n += terminal::singleByteGlyph(uint8_t(row[c])).length;
    } else if (kinds[c] == Lead && c + 1 < cols_) {
      const terminal::Glyph& g = *terminal::cp932PairGlyph(uint8_t(row[c]), uint8_t(row[c + 1]));
      n += g.length + (g.width == terminal::GlyphWidth::Ambiguous ? 1 : 0);
    }
  return n;
}

// Each row's changed cells in runs widened to whole characters; two runs go as one where the
// unchanged cells between them take no more bytes than a cursor move over them.
void LeastStream::endStep(const platform::Machine& m) {
  std::vector<uint8_t> now(static_cast<size_t>(cols_)), was(static_cast<size_t>(cols_));
  for (int r = 0; r < rows_; ++r) {
    const size_t base = size_t(r) * cols_;
    const Cell* vram = screen_.data() + base;
    auto changed = [&](int c) {
      return vram[c] != shown_[base + size_t(c)] || !known_[base + size_t(c)] ||
             now[size_t(c)] != was[size_t(c)];
    };
    decode(vram, now.data());
    decode(shown_.data() + base, was.data());
    int runLo = -1, runHi = -1;
    for (int c = 0; c < cols_; ++c) {
      if (!changed(c)) continue;
      int lo = c, hi = c;
      while (lo > 0 && (now[size_t(lo)] == Trail || was[size_t(lo)] == Trail)) --lo;
      if (now[size_t(hi)] == Lead && hi + 1 < cols_) ++hi;
      const size_t move = ("\x1b[" + number(r + 1) + ";" + number(lo + 1) + "H").size();
      if (runLo >= 0 &&
          (lo <= runHi + 1 || glyphBytes(vram, now.data(), runHi + 1, lo - 1) <= move)) {
        runHi = std::max(runHi, hi);
      } else {
        if (runLo >= 0) sendSpan(m, r, runLo, runHi, now.data());
        runLo = lo, runHi = hi;
      }
      c = hi;
    }
    if (runLo < 0) continue;
    sendSpan(m, r, runLo, runHi, now.data());
    std::copy(vram, vram + cols_, shown_.begin() + long(base));
    std::fill_n(known_.begin() + long(base), cols_, 1);
  }
  steps.push_back(step_);
  step_.clear();
}

}  // namespace kombalt::testing
