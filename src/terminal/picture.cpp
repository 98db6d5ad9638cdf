/*
 * Stores rows in fixed places and reaches them through slot_, so rotating slot_ scrolls cells and
 * kinds together.
 */
#include "terminal/picture.h"

#include <algorithm>
#include <numeric>

namespace kombalt::terminal {

Picture::Picture(int rows, int columns, const std::vector<Cell>& cells)
    : rows_(rows),
      columns_(columns),
      cells_(cells),
      kinds_(cells.size(), Single),
      slot_(size_t(rows)) {
  std::iota(slot_.begin(), slot_.end(), 0);
}

void Picture::rotate(int top, int bottom, bool up) {
  const auto first = slot_.begin() + top, last = slot_.begin() + bottom + 1;
  // Slots 2, 3, 4 become 3, 4, 2 going up and 4, 2, 3 going down.
  if (up)
    std::rotate(first, first + 1, last);
  else
    std::rotate(first, last - 1, last);
}

void Picture::assign(const std::vector<Cell>& vram) {
  cells_ = vram;
  std::fill(kinds_.begin(), kinds_.end(), Single);
  // The new cells are in screen order, so an earlier rotation must not survive.
  std::iota(slot_.begin(), slot_.end(), 0);
}

std::vector<Cell> Picture::linear() const {
  std::vector<Cell> out;
  out.reserve(cells_.size());
  for (int r = 0; r < rows_; ++r) out.insert(out.end(), cells(r), cells(r) + columns_);
  return out;
}

}  // namespace kombalt::terminal
