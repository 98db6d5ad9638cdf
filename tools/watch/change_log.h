// What a watched window shows, as a series of changes of its pixels: damage reported by the X
// server only says something was drawn; a change is confirmed by reading the damaged box once
// the damage pauses (or at least every 8 ms while it goes on) and comparing it with a copy of
// what the window showed, so that a repaint of identical pixels is no change. Pure: times and
// pixels come in, changes go out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kombalt::watch {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};
Box unite(const Box& a, const Box& b);
Box clip(const Box& b, int width, int height);

struct Change {
  uint64_t micros;  // the arrival of the last damage before the read that confirmed it
  Box box;          // the box read
  uint64_t pixels;  // how many of its pixels changed
};

class ChangeLog {
 public:
  static constexpr uint64_t kPauseMicros = 2000;    // damage has paused: read now
  static constexpr uint64_t kLongestMicros = 8000;  // damage goes on: read at least this often

  // The window's size and all its pixels (32 bits each, row after row), as first read.
  void reset(int width, int height, std::vector<uint32_t> pixels);
  // Damage of `box` arrived at `micros`.
  void damaged(const Box& box, uint64_t micros);
  // More of the window was damaged, at no time of its own (the time comes with damaged()).
  void grow(const Box& box);
  // When the damaged box is to be read; empty while nothing is pending.
  std::optional<uint64_t> due() const;
  // The box to read (within the window).
  Box pending() const;
  // The pixels of pending() as read now, `stride` pixels a row: a change where any differs
  // from the copy (which takes them), else none; either way nothing is pending after it.
  std::optional<Change> confirm(const uint32_t* pixels, int stride);
  // Nothing pending any more, without a read (the window could not be read just now).
  void forget() { pending_ = false, box_ = {}; }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> shown_;
  Box box_, grown_;  // what is pending to be read; what was damaged meanwhile
  bool pending_ = false;
  uint64_t first_ = 0, last_ = 0;
};

}  // namespace kombalt::watch
