// What a terminal shows, row by row: each row's cells and how each of its columns is drawn
// (a glyph of its own, the left or the right half of a wide one). Rows are reached through an
// index, as a terminal's own line buffer is: a scroll of whole rows moves the index, not the
// cells, so the picture follows a scroll of the whole screen in a few dozen stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cell.h"

namespace kombalt::terminal {

enum ColumnKind : uint8_t { Single, Lead, Trail };

class Picture {
 public:
  Picture(int rows, int columns, const std::vector<Cell>& cells);

  Cell* cells(int row) { return cells_.data() + offset(row); }
  const Cell* cells(int row) const { return cells_.data() + offset(row); }
  uint8_t* kinds(int row) { return kinds_.data() + offset(row); }
  const uint8_t* kinds(int row) const { return kinds_.data() + offset(row); }

  // Rows top..bottom move up (or down) by one, whole; the row that falls out comes back as the
  // one opened, holding what it held (the caller fills it).
  void rotate(int top, int bottom, bool up);
  // Every row as `vram` holds it (rows × columns cells, row after row), each column Single.
  void assign(const std::vector<Cell>& vram);
  // The cells row after row, as `assign` takes them.
  std::vector<Cell> linear() const;

 private:
  size_t offset(int row) const { return size_t(slot_[size_t(row)]) * size_t(columns_); }

  int rows_, columns_;
  std::vector<Cell> cells_;
  std::vector<uint8_t> kinds_;
  std::vector<int> slot_;  // a row's place in cells_ and kinds_
};

}  // namespace kombalt::terminal
