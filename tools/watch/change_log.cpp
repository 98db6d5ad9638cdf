#include "change_log.h"

#include <algorithm>

namespace kombalt::watch {

Box unite(const Box& a, const Box& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

Box clip(const Box& b, int width, int height) {
  const int x0 = std::clamp(b.x, 0, width), y0 = std::clamp(b.y, 0, height);
  const int x1 = std::clamp(b.x + b.w, 0, width), y1 = std::clamp(b.y + b.h, 0, height);
  return {x0, y0, x1 - x0, y1 - y0};
}

void ChangeLog::reset(int width, int height, std::vector<uint32_t> pixels) {
  width_ = width;
  height_ = height;
  shown_ = std::move(pixels);
  shown_.resize(size_t(width) * size_t(height));
  pending_ = false;
  box_ = grown_ = {};
}

void ChangeLog::damaged(const Box& box, uint64_t micros) {
  const Box inside = clip(box, width_, height_);
  if (inside.empty()) return;
  if (!pending_) first_ = micros, box_ = grown_, grown_ = {};
  pending_ = true;
  last_ = micros;
  box_ = unite(box_, inside);
}

void ChangeLog::grow(const Box& box) {
  const Box inside = clip(box, width_, height_);
  if (pending_)
    box_ = unite(box_, inside);
  else
    grown_ = unite(grown_, inside);
}

std::optional<uint64_t> ChangeLog::due() const {
  if (!pending_) return std::nullopt;
  return std::min(last_ + kPauseMicros, first_ + kLongestMicros);
}

Box ChangeLog::pending() const {
  return pending_ ? box_ : Box{};
}

std::optional<Change> ChangeLog::confirm(const uint32_t* pixels, int stride) {
  const Box b = box_;
  pending_ = false;
  box_ = {};
  uint64_t changed = 0;
  for (int r = 0; r < b.h; ++r) {
    uint32_t* row = &shown_[size_t(b.y + r) * size_t(width_) + size_t(b.x)];
    const uint32_t* now = pixels + size_t(r) * size_t(stride);
    for (int c = 0; c < b.w; ++c) {
      // The pad byte of a 24-bit depth is not a pixel: only colour counts.
      const uint32_t colour = now[c] & 0x00FFFFFFu;
      if ((row[c] & 0x00FFFFFFu) != colour) ++changed;
      row[c] = colour;
    }
  }
  if (changed == 0) return std::nullopt;
  return Change{last_, b, changed};
}

}  // namespace kombalt::watch
