/*
 * Keeps one bit per cell to be sent, each row starting on a fresh 64-bit word. Setting marks also
 * lists the row once, so clear() need only visit listed rows. Filling holes widens existing marks
 * and so lists nothing.
 */
#include "terminal/pending_cells.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kombalt::terminal {
namespace {

// Which of sixteen cells differ, a bit each, lowest first.
unsigned sixteenDiffer(const Cell* now, const Cell* was) {
#if defined(__SSE2__)
  auto same = [&](int i) {
    return _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(now + i)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(was + i)));
  };
  // Packing saturates each 16-bit compare result to a byte, so the mask has one bit per cell, set
  // where equal; inverting it gives the differences.
  return ~unsigned(_mm_movemask_epi8(_mm_packs_epi16(same(0), same(8)))) & 0xFFFF;
#else
  unsigned m = 0;
  for (int i = 0; i < 16; ++i) m |= unsigned(now[i] != was[i]) << i;
  return m;
#endif
}

}  // namespace

PendingCells::PendingCells(int rows, int columns)
    : columns_(columns),
      words_(size_t(columns + 63) / 64),
      bits_(size_t(rows) * words_, 0),
      listed_(size_t(rows), 0) {}

void PendingCells::list(int row) {
  if (listed_[size_t(row)]) return;
  listed_[size_t(row)] = 1;
  rows_.push_back(row);
}

void PendingCells::mark(int row, int lo, int hi) {
  lo = std::max(lo, 0);
  hi = std::min(hi, columns_ - 1);
  if (lo > hi) return;
  uint64_t* b = bits(row);
  for (int w = lo >> 6; w <= hi >> 6; ++w) {
    const int from = std::max(lo - w * 64, 0), to = std::min(hi - w * 64, 63);
    // Cells 60 to 70 set bits 60-63 of word 0, then bits 0-6 of word 1.
    b[w] |= (~uint64_t(0) >> (63 - to)) & (~uint64_t(0) << from);
  }
  list(row);
}

bool PendingCells::markDifferences(int row, const Cell* now, const Cell* was, int c0, int c1) {
  uint64_t* b = bits(row);
  uint64_t any = 0;
  int c = c0;
  for (; c + 15 <= c1; c += 16) {
    const uint64_t m = sixteenDiffer(now + c, was + c);
    if (!m) continue;
    const int w = c >> 6, s = c & 63;
    b[w] |= m << s;
    // At s = 50 the top 2 of the 16 bits belong to the next word. The test also avoids a shift by
    // 64 when s is 0.
    if (s > 48) b[w + 1] |= m >> (64 - s);
    any |= m;
  }
  for (; c <= c1; ++c)
    if (now[c] != was[c]) {
      b[c >> 6] |= uint64_t(1) << (c & 63);
      any = 1;
    }
  if (any) list(row);
  return any != 0;
}

void PendingCells::fillSmallHoles(int row) {
  uint64_t* b = bits(row);
  uint64_t before = 0;  // the word left of b[w], as it was
  for (size_t w = 0; w < words_; ++w) {
    const uint64_t m = b[w], after = w + 1 < words_ ? b[w + 1] : 0;
    auto left = [&](int k) { return m << k | before >> (64 - k); };  // bit i: the mark at i - k
    auto right = [&](int k) { return m >> k | after << (64 - k); };  // bit i: the mark at i + k
    // Marks at 3 and 6 fill 4 (left 1, right 2) and 5 (left 2, right 1). Testing the old marks
    // keeps a fill from spreading.
    b[w] = m | (left(1) & (right(1) | right(2))) | (left(2) & right(1));
    before = m;
  }
}

const std::vector<int>& PendingCells::rows() {
  if (!std::is_sorted(rows_.begin(), rows_.end()))  // mostly marked in order
    std::sort(rows_.begin(), rows_.end());
  return rows_;
}

void PendingCells::clear() {
  for (const int r : rows_) {
    std::memset(bits(r), 0, words_ * sizeof(uint64_t));
    // Without this reset, list() would skip the row the next time it is marked.
    listed_[size_t(r)] = 0;
  }
  rows_.clear();
}

}  // namespace kombalt::terminal
