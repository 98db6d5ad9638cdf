// The cells of each row to be sent with the step, a bit a cell, and the rows that have any: a
// redraw marks only the cells that differ from what the terminal shows, so the unchanged cells
// between two changes (a pane's divider, a shared prefix) can be stepped over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cell.h"

namespace kombalt::platform {

class PendingCells {
 public:
  PendingCells(int rows, int columns);

  void mark(int row, int lo, int hi);
  // Marks the cells c0..c1 of the row where `now` differs from `was`; whether any did.
  bool markDifferences(int row, const Cell* now, const Cell* was, int c0, int c1);

  // The first marked (unmarked) column of the row at or after c; the row's width if none.
  int nextMarked(int row, int c) const;
  int nextUnmarked(int row, int c) const;

  bool empty() const { return rows_.empty(); }
  // The rows with marks, top to bottom.
  const std::vector<int>& rows();
  // Every mark gone.
  void clear();

 private:
  uint64_t* bits(int row) { return bits_.data() + size_t(row) * words_; }
  const uint64_t* bits(int row) const { return bits_.data() + size_t(row) * words_; }
  void list(int row);

  int columns_;
  size_t words_;
  std::vector<uint64_t> bits_;
  std::vector<uint8_t> listed_;
  std::vector<int> rows_;
};

}  // namespace kombalt::platform
