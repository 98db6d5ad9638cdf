// A part's figures from its samples: which samples count (and why each other one does not), the
// median, least and most of those, their spread and the rates they give. Built in the optimised
// build as well as the sanitizer one, since an optimiser once lost the first two kept samples.
#include "bench/timed_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kombalt {
namespace {

PartFigures figuresOf(const std::vector<uint64_t>& micros, const std::vector<uint8_t>& disturbed) {
  PartFigures f{};
  f.samples = int(micros.size());
  for (size_t i = 0; i < micros.size(); ++i) {
    f.micros[i] = micros[i];
    f.disturbed[i] = disturbed.empty() ? uint8_t(Undisturbed) : disturbed[i];
  }
  return f;
}

// Each sample's mark as the record writes it: "kept", or why it is left out.
std::vector<std::string> marks(const PartFigures& f) {
  std::vector<std::string> out;
  for (int i = 0; i < f.samples; ++i) {
    const uint8_t by = leftOutBy(f, i);
    out.push_back(by ? disturbanceText(by) : "kept");
  }
  return out;
}

TEST(KeptSamples, OneTimingAndWithinItTheUndisturbed) {
  const uint8_t R = Resized, S = Stopped, U = Unanswered, W = TimedByWrite;
  const struct {
    const char* name;
    std::vector<uint64_t> micros;
    std::vector<uint8_t> disturbed;
    std::vector<std::string> marks;
    uint64_t median;
  } cases[] = {
      {"none disturbed", {30, 10, 20}, {}, {"kept", "kept", "kept"}, 20},
      {"a resize and a stop left out",
       {90, 10, 20, 80},
       {R, 0, 0, S},
       {"resized", "kept", "kept", "stopped"},
       15},
      {"every one resized: all of them", {30, 10, 20}, {R, R, R}, {"kept", "kept", "kept"}, 20},
      {"the first stamp unanswered: the five timed by write()",
       {150000, 100000, 110000, 120000, 130000, 140000},
       {U, W, W, W, W, W},
       {"unanswered", "kept", "kept", "kept", "kept", "kept"},
       120000},
      {"answers, then a stamp unanswered, then write()",
       {10, 20, 500, 600},
       {0, 0, U, W},
       {"kept", "kept", "unanswered", "timed_by_write"},
       15},
      {"timed by write() and resized",
       {40, 10, 30},
       {W | R, W, W},
       {"resized", "kept", "kept"},
       20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PartFigures f = figuresOf(c.micros, c.disturbed);
    EXPECT_EQ(marks(f), c.marks);
    EXPECT_EQ(partSpread(f).median, c.median);
    uint64_t kept[kMaxRepeat];
    const int n = keptSamples(f, kept);
    int counted = 0;
    for (const std::string& m : c.marks) counted += m == "kept";
    EXPECT_EQ(n, counted);
  }
}

// The least and the most first, where a lost pair of kept samples would hide them both.
TEST(PartSpread, TheLeastAndMostOfTheKeptWhereverTheyStand) {
  const struct {
    std::vector<uint64_t> micros;
    uint64_t median, min, max;
  } cases[] = {
      {{40542, 43037, 41334, 41900, 42100, 41000}, 41617, 40542, 43037},
      {{43037, 40542, 41334, 41900, 42100, 41000}, 41617, 40542, 43037},
      {{41334, 41900, 42100, 41000, 40542, 43037}, 41617, 40542, 43037},
      {{7}, 7, 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.micros));
    const PartSpread s = partSpread(figuresOf(c.micros, {}));
    EXPECT_EQ(s.median, c.median);
    EXPECT_EQ(s.min, c.min);
    EXPECT_EQ(s.max, c.max);
  }
  // The disturbed ones are no part of it.
  const PartSpread s = partSpread(figuresOf({5, 20, 30, 900}, {Resized, 0, 0, Stopped}));
  EXPECT_EQ((std::vector<uint64_t>{s.median, s.min, s.max}), (std::vector<uint64_t>{25, 20, 30}));
  EXPECT_EQ(partSpread(PartFigures{}).median, 0u) << "a method that did not run";
}

TEST(WritersShare, BusyOverTheTimeItDidNotWaitForACpu) {
  // 10 ms of wall time, 5 of them waiting for a CPU, 5 on one: busy all the time it could be.
  const ThreadTime from{true, 0, 0, 1000};
  EXPECT_EQ(busyBetween(from, {true, 5000000, 5000000, 11000}), 1000);
  EXPECT_EQ(busyBetween(from, {true, 2500000, 5000000, 11000}), 500);
  EXPECT_EQ(busyBetween(from, {true, 5000000, 0, 11000}), 500);
  EXPECT_EQ(busyBetween(from, {false, 0, 0, 0}), -1) << "not known";
}

TEST(WritersShare, ThePartsShareIsTheMedianOfItsKeptSamples) {
  PartFigures f{};
  f.samples = 3;
  const uint8_t disturbed[] = {Resized, 0, 0};
  const int16_t busy[] = {100, 900, 950};
  for (int i = 0; i < 3; ++i)
    f.micros[i] = 1000, f.disturbed[i] = disturbed[i], f.busy[i] = busy[i];
  EXPECT_EQ(partBusy(f), 925) << "the resized sample's share left out, as its duration is";
  EXPECT_EQ(partBound(f), Bound::Writer);
}

TEST(Median, OfOneTwoThreeAndAHundredSamples) {
  const uint64_t one[] = {7}, two[] = {10, 3}, three[] = {9, 1, 5};
  EXPECT_EQ(medianMicros(one, 1), 7u);
  EXPECT_EQ(medianMicros(two, 2), 6u) << "the mean of the two middle ones, truncated";
  EXPECT_EQ(medianMicros(three, 3), 5u);
  uint64_t hundred[100];
  for (int i = 0; i < 100; ++i) hundred[i] = uint64_t((i * 37) % 100) * 10;  // 0 to 990, shuffled
  EXPECT_EQ(medianMicros(hundred, 100), 495u);
  EXPECT_EQ(medianMicros(hundred, 0), 0u);
}

TEST(PartFigures, SpreadIntervalAndRateOfTheKept) {
  // 10, 20, 30 kept (the 1000 was resized): mean 20, population deviation sqrt(200 / 3).
  const PartFigures f = figuresOf({10, 1000, 20, 30}, {0, Resized, 0, 0});
  EXPECT_NEAR(standardDeviation(f), 8.165, 0.001);
  EXPECT_LT(medianIntervalPercent(f), 0) << "three samples give no interval";
  // Six from 100 to 150: the interval runs from the least to the most, the wider half 25 of 125.
  const PartFigures six = figuresOf({100, 110, 120, 130, 140, 150}, {});
  EXPECT_DOUBLE_EQ(medianIntervalPercent(six), 20.0);
  EXPECT_EQ(perSecond(465, 125000), 3720u);
  EXPECT_EQ(perSecond(465, 0), 0u) << "a method that did not run";
}

}  // namespace
}  // namespace kombalt
