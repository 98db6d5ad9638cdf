#include "platform/video.h"

#include <algorithm>
#include <cstring>

namespace kombalt::platform {
namespace {

void show(Machine& m, int first, int count, Source why) {
  if (count <= 0) return;
  for (Display* d : m.displays) d->showCells(m, first, count, why);
  // The rows the displays were told of whole hold no write they do not know.
  const int cols = m.columns;
  for (int r = (first + cols - 1) / cols; (r + 1) * cols <= first + count; ++r)
    m.writtenRows[size_t(r)] = 0;
}

bool onScreen(const Machine& m, int row, int col) {
  return row >= 0 && row < m.rows && col >= 0 && col < m.columns;
}

// Clips a run of `count` cells from (row, col) to the VRAM; returns the first cell or -1.
int clipRun(const Machine& m, int row, int col, int& count) {
  if (!onScreen(m, row, col) || count <= 0) return -1;
  const int first = row * m.columns + col;
  count = std::min(count, m.cellCount() - first);
  return first;
}

}  // namespace

void videoSetCursorShape(uint16_t cx) {
  Machine& m = currentMachine();
  m.cursorShape = cx;
  endServiceCall(m);
}

void videoSetCursor(int row, int col) {
  Machine& m = currentMachine();
  // A position off the screen hides nothing and moves nowhere on a real BIOS; keep it on screen.
  m.cursorRow = std::clamp(row, 0, m.rows - 1);
  m.cursorCol = std::clamp(col, 0, m.columns - 1);
  endServiceCall(m);
}

void videoGetCursor(int& row, int& col) {
  const Machine& m = currentMachine();
  row = m.cursorRow;
  col = m.cursorCol;
}

void videoScroll(bool up, uint8_t fillAttr, int top, int left, int bottom, int right) {
  Machine& m = currentMachine();
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, m.rows - 1);
  right = std::min(right, m.columns - 1);
  if (top > bottom || left > right) return;
  const int width = right - left + 1;
  Cell* v = m.vram.data();
  const Cell blank = Cell(fillAttr << 8 | 0x20);
  const int cols = m.columns;
  uint8_t* written = m.writtenRows.data();
  if (width == cols) {  // whole rows: one block moves, and what is known of them with it
    Cell* at = v + top * cols;
    std::memmove(up ? at : at + cols, up ? at + cols : at,
                 size_t(bottom - top) * cols * sizeof(Cell));
    std::memmove(written + top + (up ? 0 : 1), written + top + (up ? 1 : 0), size_t(bottom - top));
  } else if (up) {
    for (int r = top; r < bottom; ++r) {
      std::memmove(v + r * cols + left, v + (r + 1) * cols + left, width * sizeof(Cell));
      written[r] |= written[r + 1];  // part of a row moved: either row's write may be in it
    }
  } else {
    for (int r = bottom; r > top; --r) {
      std::memmove(v + r * cols + left, v + (r - 1) * cols + left, width * sizeof(Cell));
      written[r] |= written[r - 1];
    }
  }
  if (width == cols) written[up ? bottom : top] = 0;  // blanked by this service
  std::fill_n(v + (up ? bottom : top) * cols + left, width, blank);
  const ScrollWindow w{top, left, bottom, right, up, fillAttr};
  for (Display* d : m.displays) d->scrollWindow(m, w);
  endServiceCall(m);
}

void videoTeletype(uint8_t ch) {
  Machine& m = currentMachine();
  const int at = m.cursorRow * m.columns + m.cursorCol;
  m.vram[at] = Cell((m.vram[at] & 0xFF00) | ch);
  show(m, at, 1, Source::Teletype);
  if (++m.cursorCol == m.columns) {
    m.cursorCol = 0;
    if (++m.cursorRow == m.rows) {
      // Past the last cell the screen moves up a line, as the BIOS teletype does.
      m.cursorRow = m.rows - 1;
      const uint8_t attr = uint8_t(m.vram[at] >> 8);
      Cell* v = m.vram.data();
      std::memmove(v, v + m.columns, size_t(m.rows - 1) * m.columns * sizeof(Cell));
      std::fill_n(v + (m.rows - 1) * m.columns, m.columns, Cell(attr << 8 | 0x20));
      uint8_t* written = m.writtenRows.data();
      std::memmove(written, written + 1, size_t(m.rows - 1));
      written[m.rows - 1] = 0;
      const ScrollWindow w{0, 0, m.rows - 1, m.columns - 1, true, attr};
      for (Display* d : m.displays) d->scrollWindow(m, w);
    }
  }
  endServiceCall(m);
}

uint8_t videoReadPaletteRegister(int index) {
  const Machine& m = currentMachine();
  return m.paletteRegs[size_t(index) & 15];
}

void videoSetDac(int reg, uint8_t r, uint8_t g, uint8_t b) {
  Machine& m = currentMachine();
  const int i = reg & 0xFF;
  m.dac[i] = Rgb6{uint8_t(r & 63), uint8_t(g & 63), uint8_t(b & 63)};
  for (Display* d : m.displays) d->paletteChanged(m, i);
  endServiceCall(m);
}

void videoReadDac(int reg, uint8_t& r, uint8_t& g, uint8_t& b) {
  const Rgb6 c = currentMachine().dac[reg & 0xFF];
  r = c.r;
  g = c.g;
  b = c.b;
}

void videoWriteString(int row, int col, uint8_t attr, const uint8_t* bytes, int count) {
  Machine& m = currentMachine();
  if (!onScreen(m, row, col) || count <= 0) return;
  const int end = m.cellCount();
  int p = row * m.columns + col;
  int lo = end, hi = -1;
  bool wrapped = false;  // the last byte went into a row's last column
  for (int i = 0; i < count; ++i) {
    if (bytes[i] == 0x08) {
      if (wrapped || p % m.columns > 0) --p;
      wrapped = false;
      continue;
    }
    if (p >= end) break;  // the screen's last cell was written; the rest has no place
    m.vram[p] = Cell(attr << 8 | bytes[i]);
    lo = std::min(lo, p);
    hi = std::max(hi, p);
    wrapped = ++p % m.columns == 0;
  }
  p = std::min(p, end - 1);
  m.cursorRow = p / m.columns;
  m.cursorCol = p % m.columns;
  if (hi >= lo) show(m, lo, hi - lo + 1, Source::WriteString);
  endServiceCall(m);
}

void videoWriteCells(int row, int col, const uint8_t* pairs, int count) {
  Machine& m = currentMachine();
  const int first = clipRun(m, row, col, count);
  if (first < 0) return;
  for (int i = 0; i < count; ++i) m.vram[first + i] = Cell(pairs[2 * i + 1] << 8 | pairs[2 * i]);
  show(m, first, count, Source::WriteCells);
  endServiceCall(m);
}

void videoReadCells(int row, int col, uint8_t* pairs, int count) {
  const Machine& m = currentMachine();
  const int first = clipRun(m, row, col, count);
  if (first < 0) return;
  for (int i = 0; i < count; ++i) {
    pairs[2 * i] = uint8_t(m.vram[first + i]);
    pairs[2 * i + 1] = uint8_t(m.vram[first + i] >> 8);
  }
}

const VTextEntry* videoVTextTable(int& count) {
  const Machine& m = currentMachine();
  count = int(m.vtextTable.size());
  return m.vtextTable.empty() ? nullptr : m.vtextTable.data();
}

uint16_t videoStatusLines() {
  return currentMachine().statusLines;
}

Cell* videoVirtualVram() {
  return currentMachine().vram.data();
}

void videoRedraw(const Cell* first, int count) {
  Machine& m = currentMachine();
  const Cell* base = m.vram.data();
  const auto offset = reinterpret_cast<uintptr_t>(first) - reinterpret_cast<uintptr_t>(base);
  const int at = int(offset / sizeof(Cell));
  if (offset % sizeof(Cell) || offset / sizeof(Cell) >= size_t(m.cellCount()) || count <= 0) return;
  show(m, at, std::min(count, m.cellCount() - at), Source::Redraw);
  endServiceCall(m);
}

const TerminalFacts& videoTerminal() {
  return currentMachine().terminal;
}

void videoEndStep() {
  Machine& m = currentMachine();
  for (Display* d : m.displays) d->endStep(m);
}

void videoForgetShown() {
  Machine& m = currentMachine();
  for (Display* d : m.displays) d->forgetPicture(m);
}

void videoShowNow() {
  Machine& m = currentMachine();
  for (Display* d : m.displays) d->showNow(m);
}

void videoVramWritten(int first, int count) {
  Machine& m = currentMachine();
  if (count <= 0 || first < 0 || m.columns <= 0) return;
  const int last = std::min(first + count, m.cellCount()) - 1;
  for (int r = first / m.columns; r <= last / m.columns; ++r) m.writtenRows[size_t(r)] = 1;
}

uint64_t videoWaitUntilShown() {
  Machine& m = currentMachine();
  return m.waitUntilShown ? m.waitUntilShown() : 0;
}

}  // namespace kombalt::platform
