// The cells of each row to be sent with the step, a bit a cell, and the rows that have any: a
// redraw marks only the cells that differ from what the terminal shows, so the unchanged cells
// between two changes (a pane's divider, a shared prefix) can be stepped over.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cell.h"

namespace kombalt::terminal {

class PendingCells {
 public:
  PendingCells(int rows, int columns);

  void mark(int row, int lo, int hi);
  // Marks the cells c0..c1 of the row where `now` differs from `was`; whether any did.
  bool markDifferences(int row, const Cell* now, const Cell* was, int c0, int c1);

  // Marks the holes of one or two cells between marks of the row: no cursor move is shorter
  // than the six bytes such a hole takes drawn.
  void fillSmallHoles(int row);
  // Calls f(lo, hi) for each run of marked cells of the row, left to right.
  template <class F>
  void forEachRun(int row, F&& f) const;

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

template <class F>
void PendingCells::forEachRun(int row, F&& f) const {
  const uint64_t* b = bits(row);
  const int words = int(words_);
  for (int c = 0; c < columns_;) {
    int w = c >> 6;
    uint64_t m = b[w] & (~uint64_t(0) << (c & 63));
    while (!m && ++w < words) m = b[w];
    if (!m) return;
    const int lo = w * 64 + std::countr_zero(m);
    // The bits past the last column are never set, so a run ends there at the latest.
    m = ~b[w] & (~uint64_t(0) << (lo & 63));
    while (!m && ++w < words) m = ~b[w];
    const int hi = (m ? std::min(w * 64 + std::countr_zero(m), columns_) : columns_) - 1;
    f(lo, hi);
    c = hi + 2;
  }
}

}  // namespace kombalt::terminal
