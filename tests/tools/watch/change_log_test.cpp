// The watcher's rule on fixed damage and pixels: when a damaged box is read, what counts as a
// change, and which time a change is stamped with.
#include "change_log.h"

#include <gtest/gtest.h>

#include <vector>

namespace kombalt::watch {
namespace {

constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000;

struct Window {
  ChangeLog log;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(8 * 4, kBlack);
  Window() { log.reset(8, 4, pixels); }
  // Paints a box in the window's own pixels (what the server would hand a read).
  void paint(const Box& b, uint32_t colour) {
    for (int r = b.y; r < b.y + b.h; ++r)
      for (int c = b.x; c < b.x + b.w; ++c) pixels[size_t(r * 8 + c)] = colour;
  }
  std::optional<Change> read() {
    const Box b = log.pending();
    std::vector<uint32_t> box;
    for (int r = b.y; r < b.y + b.h; ++r)
      for (int c = b.x; c < b.x + b.w; ++c) box.push_back(pixels[size_t(r * 8 + c)]);
    return log.confirm(box.data(), b.w);
  }
};

TEST(ChangeLog, AChangeIsStampedWithTheLastDamageBeforeItsRead) {
  Window w;
  w.paint({1, 1, 2, 2}, kRed);
  w.log.damaged({1, 1, 2, 2}, 1000);
  w.log.damaged({2, 2, 1, 1}, 1500);
  const std::optional<Change> c = w.read();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->micros, 1500u);
  EXPECT_EQ((std::vector<int>{c->box.x, c->box.y, c->box.w, c->box.h}),
            (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(c->pixels, 4u);
  EXPECT_FALSE(w.log.due()) << "nothing pending after a read";
}

TEST(ChangeLog, ARepaintOfTheSamePixelsIsNoChange) {
  Window w;
  w.paint({0, 0, 8, 4}, kRed);
  w.log.damaged({0, 0, 8, 4}, 1000);
  ASSERT_TRUE(w.read());
  w.log.damaged({0, 0, 8, 4}, 2000);  // drawn again, the same
  EXPECT_FALSE(w.read());
  // The pad byte of a 24-bit window is no colour.
  for (uint32_t& p : w.pixels) p |= 0xFF000000u;
  w.log.damaged({0, 0, 8, 4}, 3000);
  EXPECT_FALSE(w.read());
}

TEST(ChangeLog, ReadOnceDamagePausesOrAtLeastEveryEightMilliseconds) {
  Window w;
  EXPECT_FALSE(w.log.due());
  w.log.damaged({0, 0, 1, 1}, 10000);
  EXPECT_EQ(*w.log.due(), 10000 + ChangeLog::kPauseMicros);
  // Damage that goes on pushes the read back, but not past 8 ms after the first.
  for (uint64_t t = 11000; t <= 20000; t += 1000) w.log.damaged({0, 0, 1, 1}, t);
  EXPECT_EQ(*w.log.due(), 10000 + ChangeLog::kLongestMicros);
}

// Where damage fell comes apart from when: what grew since the last read is read with the next
// damage, though that damage itself names a smaller box.
TEST(ChangeLog, WhatGrewSinceTheLastReadIsReadWithTheNextDamage) {
  Window w;
  w.log.grow({0, 0, 2, 1});
  EXPECT_FALSE(w.log.due()) << "where alone sets no time";
  w.paint({0, 0, 1, 1}, kRed);
  w.log.damaged({7, 3, 1, 1}, 5000);
  const Box b = w.log.pending();
  EXPECT_EQ((std::vector<int>{b.x, b.y, b.w, b.h}), (std::vector<int>{0, 0, 8, 4}));
  const std::optional<Change> c = w.read();
  ASSERT_TRUE(c) << "the change at (0, 0) was in the grown box";
  EXPECT_EQ(c->micros, 5000u);
}

// Damage that grows while a read is pending is read with it: every rectangle, not the first.
TEST(ChangeLog, WhatGrowsWhileAReadIsPendingIsReadWithIt) {
  Window w;
  w.paint({0, 0, 1, 1}, kRed);
  w.log.damaged({0, 0, 1, 1}, 1000);
  w.paint({5, 3, 1, 1}, kRed);
  w.log.grow({5, 3, 1, 1});
  const Box b = w.log.pending();
  EXPECT_EQ((std::vector<int>{b.x, b.y, b.w, b.h}), (std::vector<int>{0, 0, 6, 4}));
  const std::optional<Change> c = w.read();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pixels, 2u);
}

TEST(ChangeLog, DamageIsClippedToTheWindowAndBoxesJoined) {
  Window w;
  w.log.damaged({-5, -5, 3, 3}, 1);  // wholly outside
  EXPECT_FALSE(w.log.due());
  w.log.damaged({6, 3, 10, 10}, 2);
  w.log.damaged({1, 0, 1, 1}, 3);
  const Box b = w.log.pending();
  EXPECT_EQ((std::vector<int>{b.x, b.y, b.w, b.h}), (std::vector<int>{1, 0, 7, 4}));
}

}  // namespace
}  // namespace kombalt::watch
