#include "ui/yes_no.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace kombalt {
namespace {

using platform::KeyStroke;
namespace scan = platform::scan;
using testing::sized;
using testing::TestMachine;

const KeyStroke kRight{scan::kRight, 0}, kLeft{scan::kLeft, 0}, kEnter{scan::kEnter, 0x0D},
    kEscape{scan::kEscape, 0x1B}, kCtrlD{0x20, 0x04}, kCtrlS{0x1F, 0x13}, kUp{scan::kUp, 0},
    kDown{scan::kDown, 0}, kF1{scan::kF1, 0}, kTab{scan::kTab, 0x09}, kY{0x15, 'Y'}, kN{0x31, 'N'};

TEST(AskYesNo, KeysMoveTheHighlightAndEndThePrompt) {
  struct Case {
    const char* name;
    std::vector<KeyStroke> keys;
    int result;
    int highlighted;  // column offset of the span left in F0h
  };
  const Case cases[] = {
      {"enter", {kEnter}, 0, 4},
      {"right enter", {kRight, kEnter}, 1, 8},
      {"right twice", {kRight, kRight, kEnter}, 1, 8},
      {"left first", {kLeft, kEnter}, 0, 4},
      {"right left", {kRight, kLeft, kEnter}, 0, 4},
      {"ctrl+d", {kCtrlD, kEnter}, 1, 8},
      {"ctrl+d ctrl+s", {kCtrlD, kCtrlS, kEnter}, 0, 4},
      {"escape on yes", {kEscape}, -1, 4},
      {"escape on no", {kRight, kEscape}, -1, 8},
      {"ignored keys", {kY, kN, kTab, kF1, kUp, kDown, kEnter}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine t(sized(25, 80));
    for (const KeyStroke& k : c.keys) t.keys.add(k);
    EXPECT_EQ(askYesNo(12, 21), c.result);
    EXPECT_EQ(t.keys.pending(), 0u);
    const std::string text = "OK? YES NO ";
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(t.shownChar(12, 21 + i), uint8_t(text[i]));
      const bool lit = i >= c.highlighted && i < c.highlighted + 3;
      EXPECT_EQ(t.shownAttr(12, 21 + i), lit ? 0xF0 : 0x0F) << "column " << i;
    }
  }
}

}  // namespace
}  // namespace kombalt
