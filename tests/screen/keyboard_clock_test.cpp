#include "screen/keyboard_clock.h"

#include <gtest/gtest.h>

#include "screen/bios_text.h"
#include "support/test_machine.h"

namespace kombalt {
namespace {

using platform::KeyStroke;
namespace scan = platform::scan;
using testing::sized;
using testing::TestMachine;

struct KeyCase {
  const char* name;
  KeyStroke key;
  KeyCode readKeyGives;
  KeyCode waitKeyGives;
};

const KeyCase kKeyCases[] = {
    {"left", {scan::kLeft, 0}, 0x13, 0xFF4B},
    {"right", {scan::kRight, 0}, 0x04, 0xFF4D},
    {"up", {scan::kUp, 0}, 0x05, 0xFF48},
    {"down", {scan::kDown, 0}, 0x18, 0xFF50},
    {"home", {scan::kHome, 0}, 0x01, 0xFF47},
    {"end", {scan::kEnd, 0}, 0x06, 0xFF4F},
    {"insert", {scan::kInsert, 0}, 0x16, 0xFF52},
    {"delete", {scan::kDelete, 0}, 0x07, 0xFF53},
    {"ctrl+home", {scan::kCtrlHome, 0}, 0x19, 0xFF77},
    {"F1", {scan::kF1, 0}, 0, 0xFF3B},
    {"page down", {scan::kPgDn, 0}, 0, 0xFF51},
    {"ctrl+s", {0x1F, 0x13}, 0x13, 0x13},
    {"enter", {scan::kEnter, 0x0D}, 0x0D, 0x0D},
    {"escape", {scan::kEscape, 0x1B}, 0x1B, 0x1B},
    {"letter", {0x1E, 'a'}, 'a', 'a'},
    {"ctrl+c", {0x2E, 0x03}, 0x03, 0x03},
    {"shift-jis byte", {0, 0x82}, 0x82, 0x82},
};

TEST(ReadKey, MapsAndConsumesAsTheTableSays) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    TestMachine t(sized(2, 8));
    t.keys.add(c.key);
    EXPECT_EQ(readKey(), c.readKeyGives);
    EXPECT_EQ(readKey(), 0) << "the key was not consumed";
    EXPECT_EQ(t.m.keys.size(), 0u);
  }
}

TEST(WaitKey, GivesBytesOrFF00OrScan) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    TestMachine t(sized(2, 8));
    t.keys.add(c.key);
    EXPECT_EQ(waitKey(), c.waitKeyGives);
    EXPECT_EQ(t.m.keys.size(), 0u);
  }
}

TEST(ReadKey, EmptyBufferGivesZeroAndWaitKeyWaitsForALaterKey) {
  TestMachine t(sized(2, 8));
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(t.m.keys.size(), 0u);
  t.clock.ticksPerRead = 1;
  t.keys.add({0x1E, 'a'}, 50);
  EXPECT_EQ(waitKey(), 'a');
  EXPECT_GE(t.clock.ticks, 50u);
}

// A key source that counts how it is asked: a look (pump) never blocks, a wait may.
class CountingKeys final : public platform::KeySource {
 public:
  int looks = 0, waits = 0;
  std::vector<int64_t> timeouts;
  void pump(platform::KeyBuffer&, uint32_t) override { ++looks; }
  void wait(platform::KeyBuffer& b, uint32_t now, int64_t timeout) override {
    ++waits;
    timeouts.push_back(timeout);
    pump(b, now);
  }
};

TEST(ReadKey, ReturnsAtOnceWhenNoKeyWaits) {
  TestMachine t(sized(2, 8));
  CountingKeys keys;
  t.m.keySource = &keys;
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(keys.waits, 0) << "readKey waited";
  EXPECT_EQ(keys.looks, 1);
}

// The wait blocks in the key source for the time left, and ends when the time is up.
TEST(WaitForKey, BlocksForTheTimeLeftAndEndsWhenItIsUp) {
  TestMachine t(sized(2, 8));
  CountingKeys keys;
  t.m.keySource = &keys;
  t.clock.ticks = 100;
  t.clock.ticksPerRead = 1;
  EXPECT_FALSE(waitForKey(100, 3));
  ASSERT_FALSE(keys.timeouts.empty());
  // The clock here moves a tick at every reading; what is left of the three ticks, in µs.
  EXPECT_EQ(keys.timeouts[0] % 54926, 0);
  EXPECT_GE(keys.timeouts[0], 54926);
  EXPECT_LE(keys.timeouts[0], 3 * 54926);
  EXPECT_LE(keys.waits, 3);
  t.m.keySource = &t.keys;
  t.keys.add({0x1E, 'a'}, 110);
  EXPECT_TRUE(waitForKey(t.clock.ticks, kForever));
  EXPECT_EQ(readKey(), 'a');
}

TEST(KeyBuffer, DropsKeysWhenFull) {
  TestMachine t(sized(2, 8));
  for (int i = 0; i < 300; ++i) t.keys.add({0x1E, uint8_t('a' + i % 26)});
  EXPECT_EQ(readKey(), 'a');
  EXPECT_EQ(t.m.keys.size(), platform::KeyBuffer::kCapacity - 1);
}

TEST(ReadTicks, NeverCombinesHalvesAcrossACarry) {
  TestMachine t(sized(2, 8));
  // Every read of a tick word moves time on by one tick, so a carry falls between the words.
  t.clock.ticksPerRead = 1;
  for (uint32_t start : {0xFFFEu, 0xFFFFu, 0x1FFFFu, 0x10000u}) {
    t.clock.ticks = start;
    const TickCount got = readTicks();
    EXPECT_GE(got, start) << std::hex << start;
    EXPECT_LE(got, start + 4) << std::hex << start;
  }
}

TEST(ReadTicks, TwoReadingsWithinATickAreEqual) {
  TestMachine t(sized(2, 8));
  t.clock.ticks = 123456;
  EXPECT_EQ(readTicks(), readTicks());
  EXPECT_EQ(readTicks(), 123456u);
}

TEST(Stamps, ReadTheClockOnlyOnceTheScreenShowsEverything) {
  TestMachine t(sized(2, 8));
  int waits = 0;
  uint64_t drained = 0;
  t.m.waitUntilShown = [&]() -> uint64_t {
    ++waits;
    t.clock.micros = 555;  // the terminal took its time
    return drained;
  };
  EXPECT_EQ(stampMicros(), 555u);
  // An answer that never came: the stamp is the time the wait took when the output was drained.
  drained = 321;
  EXPECT_EQ(stampMicros(), 321u);
  EXPECT_EQ(waits, 2);
}

TEST(CursorPrintf, WritesAtTheCursorAndCutsTo127Bytes) {
  TestMachine t(sized(4, 80));
  setCursor(1, 3);
  cursorPrintf("Video mode now=%02Xh", 0x12);
  EXPECT_TRUE(t.shown(1, 1).starts_with("···Video·mode·now=12h·")) << t.shown(1, 1);
  EXPECT_EQ(getCursorCol(), 21);
  setCursor(2, 0);
  cursorPrintf("%s", std::string(300, 'x').c_str());
  EXPECT_EQ(getCursorRow(), 3);
  EXPECT_EQ(getCursorCol(), 47);
}

}  // namespace
}  // namespace kombalt
