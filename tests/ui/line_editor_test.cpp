#include "ui/line_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "support/test_machine.h"

namespace kombalt {
namespace {

using platform::KeyStroke;
namespace scan = platform::scan;
using testing::shownText;
using testing::sized;
using testing::sjis;
using testing::TestMachine;

const KeyStroke kLeft{scan::kLeft, 0}, kRight{scan::kRight, 0}, kHome{scan::kHome, 0},
    kEnd{scan::kEnd, 0}, kDelete{scan::kDelete, 0}, kInsert{scan::kInsert, 0},
    kBackspace{scan::kBackspace, 0x08}, kEnter{scan::kEnter, 0x0D}, kEscape{scan::kEscape, 0x1B},
    kTab{scan::kTab, 0x09}, kUp{scan::kUp, 0}, kDown{scan::kDown, 0}, kF1{scan::kF1, 0},
    kCtrlY{0x15, 0x19}, kCtrlHome{scan::kCtrlHome, 0};

std::vector<KeyStroke> typed(const std::string& bytes) {
  std::vector<KeyStroke> keys;
  for (char b : bytes) keys.push_back({0, uint8_t(b)});
  return keys;
}

std::vector<KeyStroke> operator+(std::vector<KeyStroke> a, const std::vector<KeyStroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr int16_t kRow = 20, kCol = 10;

class LineEditor : public ::testing::Test {
 protected:
  TestMachine t{sized(25, 80)};
  char buffer[300];
  uint16_t result = 0;
  void SetUp() override { t.clock.microsPerRead = 25; }
  void edit(const std::string& initial, int16_t maxLen, bool atEnd,
            const std::vector<KeyStroke>& keys) {
    memset(buffer, 'Z', sizeof buffer);
    memcpy(buffer, initial.c_str(), initial.size() + 1);
    for (const KeyStroke& k : keys) t.keys.add(k);
    result = editLine(kRow, kCol, buffer, maxLen, atEnd ? 1 : 0);
    EXPECT_EQ(t.keys.pending(), 0u) << "keys left unread";
  }
  int cursor() const { return t.m.cursorCol - kCol; }
  std::string screen(int count) const { return shownText(t, kRow, kCol, count); }
};

TEST_F(LineEditor, TypingIntoAnEmptyBuffer) {
  edit("", 40, false, typed("abc") + std::vector{kEnter});
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(result, 0x0D);
  EXPECT_EQ(screen(4), "abc ");
}

TEST_F(LineEditor, DoubleByteCharactersMoveAndGoAsOne) {
  const std::string nichi = sjis("日");
  edit("", 40, false, typed("a" + nichi) + std::vector{kEnter});
  EXPECT_EQ(cursor(), 3);
  edit("a" + nichi, 40, true, std::vector{kLeft, kEnter});
  EXPECT_EQ(cursor(), 1);
  edit("a" + nichi + "b", 40, true, std::vector{kLeft, kBackspace, kEnter});
  EXPECT_EQ(std::string(buffer), "ab");
  EXPECT_EQ(cursor(), 1);
  EXPECT_EQ(screen(4), "ab  ") << "two cells blanked at the end";
}

TEST_F(LineEditor, MovesOverMixedText) {
  const std::string text = "a" + sjis("Ｂ") + "c";
  edit(text, 40, false, std::vector{kRight, kRight, kEnter});
  EXPECT_EQ(cursor(), 3);
  edit(text, 40, false, std::vector{kRight, kRight, kDelete, kEnter});
  EXPECT_EQ(std::string(buffer), "a" + sjis("Ｂ"));
  EXPECT_EQ(screen(4), "a" + sjis("Ｂ") + " ");
  edit(text, 40, false, std::vector{kRight, kRight, kLeft, kEnter});
  EXPECT_EQ(cursor(), 1);
  edit(text, 40, false, std::vector{kEnd, kHome, kDelete, kEnter});
  EXPECT_EQ(std::string(buffer), sjis("Ｂ") + "c");
  edit(text, 40, false, std::vector{kRight, kDelete, kEnter});
  EXPECT_EQ(std::string(buffer), "ac") << "delete takes both bytes";
}

TEST_F(LineEditor, OverwriteLeavesNoHalfCharacter) {
  const std::string b = sjis("Ｂ"), ka = sjis("火");
  edit(b + "c", 40, false, std::vector{kInsert} + typed("x") + std::vector{kEnter});
  EXPECT_EQ(std::string(buffer), "x c");
  EXPECT_EQ(screen(3), "x c");
  edit("a" + b + "c", 40, false, std::vector{kInsert} + typed(ka) + std::vector{kEnter});
  EXPECT_EQ(std::string(buffer), ka + " c") << "the lone second byte of Ｂ is blanked";
  edit(b + "c", 40, false, std::vector{kInsert} + typed(ka) + std::vector{kEnter});
  EXPECT_EQ(std::string(buffer), ka + "c");
}

TEST_F(LineEditor, InsertTogglesTheCursorShapeAndEveryCallStartsInInsert) {
  edit("ab", 40, false, std::vector{kInsert, kEnter});
  EXPECT_EQ(t.m.cursorShape, 0x0007);
  edit("ab", 40, false, std::vector{kEnter});
  EXPECT_EQ(t.m.cursorShape, 0x0407);
  edit("ab", 40, false, typed("x") + std::vector{kEnter});
  EXPECT_STREQ(buffer, "xab");
}

TEST_F(LineEditor, LengthLimits) {
  const std::string forty(40, 'q');
  edit(forty, 40, false,
       std::vector<KeyStroke>(10, kRight) + typed("x") + std::vector{kEnd, kEnter});
  EXPECT_EQ(std::string(buffer), std::string(10, 'q') + "x" + std::string(29, 'q'));
  EXPECT_EQ(cursor(), 40);
  edit(forty, 40, true, typed("y") + std::vector{kEnter});
  EXPECT_EQ(std::string(buffer), forty) << "a byte at position 40 is dropped";
  edit(std::string(39, 'q'), 40, false,
       std::vector<KeyStroke>{kEnd} + typed(sjis("日")) + std::vector{kEnter});
  EXPECT_EQ(std::string(buffer), std::string(39, 'q') + sjis("日"))
      << "41 bytes: the last character whole";
  EXPECT_EQ(buffer[42], 'Z');
}

TEST_F(LineEditor, InsertingIntoAFullTextNeverGrowsItOrSplitsItsLastCharacter) {
  const std::string full = std::string(38, 'q') + sjis("日");  // 40 bytes
  edit(full, 40, false, typed("x") + std::vector{kEnter});
  EXPECT_EQ(std::string(buffer), "x" + std::string(38, 'q') + " ");
  const std::string over = std::string(39, 'q') + sjis("日");  // 41 bytes, as typing can leave it
  edit(over, 40, false, typed("xy") + std::vector{kEnter});
  EXPECT_EQ(strlen(buffer), 41u);
  EXPECT_EQ(buffer[42], 'Z') << "wrote past maxLen + 2 bytes";
}

TEST_F(LineEditor, CtrlYEmptiesTheTextAndBlanksMaxLenCells) {
  edit("hello", 8, true, std::vector{kCtrlY, kEnter});
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(screen(8), std::string(8, ' '));
  edit("hello", 8, true, std::vector{kCtrlHome, kEnter});
  EXPECT_STREQ(buffer, "");
  // A double-byte character typed at the last place makes the text maxLen + 1 bytes long.
  edit("", 8, false, typed("abcdefg" + sjis("日")) + std::vector{kCtrlY, kEnter});
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(screen(10), std::string(10, ' '));
}

TEST_F(LineEditor, AtTheEndOfATextEndingInALoneFirstByteTheCursorStandsBeforeIt) {
  edit("ab\x93", 40, true, typed("x") + std::vector{kEnter});
  // x goes in before the lone byte, which is then left at the end alone and becomes a blank.
  EXPECT_STREQ(buffer, "abx ");
}

TEST_F(LineEditor, ControlKeysEndTheEditAndKeepTheText) {
  const std::pair<KeyStroke, uint16_t> cases[] = {
      {kEnter, 0x0D}, {kEscape, 0x1B},      {kTab, 0x09},     {kUp, 0x05},
      {kDown, 0x18},  {{0x2E, 0x03}, 0x03}, {{0, 0x7F}, 0x7F}};
  for (auto [key, code] : cases) {
    edit("", 40, false, typed("ok") + std::vector{kF1, key});
    EXPECT_EQ(result, code);
    EXPECT_STREQ(buffer, "ok");
  }
}

TEST_F(LineEditor, ALeadByteWithoutItsSecondByteIsDropped) {
  t.keys.add({0, 0x93});
  t.keys.add(kEnter, 50);  // long after the second byte was due
  edit("ab", 40, true, {});
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(result, 0x0D);
  edit("ab", 40, true, std::vector<KeyStroke>{{0, 0x93}, kEscape});
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(result, 0x1B) << "the key in place of the second byte still counts";
}

// Hands out one key at a time; before each it checks that the edited row shows exactly the
// text, then blanks.
class CheckedKeys final : public platform::KeySource {
 public:
  CheckedKeys(const TestMachine& t, const char* text, int width)
      : t_(t), text_(text), width_(width) {}
  std::deque<KeyStroke> keys;
  std::string firstFault;
  void pump(platform::KeyBuffer& buffer, uint32_t) override {
    if (buffer.size() > 0 || keys.empty()) return;
    check();
    buffer.push(keys.front());
    keys.pop_front();
  }

 private:
  void check() {
    std::string expected(text_);
    expected.resize(size_t(width_), ' ');
    const std::string shown = shownText(t_, kRow, kCol, width_);
    if (firstFault.empty() && shown != expected)
      firstFault = "shown " + ::testing::PrintToString(shown) + ", text " +
                   ::testing::PrintToString(std::string(text_)) + " after " +
                   std::to_string(given_) + " keys";
    ++given_;
  }
  const TestMachine& t_;
  const char* text_;
  int width_, given_ = 0;
};

// Seeded random sessions of editing keys and Shift-JIS bytes: the text never grows past
// maxLen + 1 bytes, nothing is written past the caller's maxLen + 2 bytes, and after every key the
// row shows the text and blanks.
TEST(LineEditorProperty, RandomKeysNeverOverrunTheBuffer) {
  const uint8_t keys[] = {0x01, 0x04, 0x06, 0x07, 0x08, 0x13, 0x16, 0x19, 'a', 'b',
                          0x82, 0xA0, 0x93, 0xFA, 0xE0, 0x40, 0x9F, 0xFC, 0xB1};
  for (unsigned seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    TestMachine t(sized(25, 80));
    t.clock.microsPerRead = 2000;
    std::mt19937 rng(seed);
    const int maxLen = 1 + int(rng() % 60);
    std::vector<char> buffer(size_t(maxLen) + 2 + 16, 'Z');
    std::string initial;
    for (int i = int(rng() % unsigned(maxLen + 1)); i > 0; --i) initial += char(0x20 + rng() % 200);
    memcpy(buffer.data(), initial.c_str(), initial.size() + 1);
    CheckedKeys checked(t, buffer.data(), maxLen + 2);
    t.m.keySource = &checked;
    for (int k = 0; k < 200; ++k) checked.keys.push_back({0, keys[rng() % sizeof keys]});
    checked.keys.push_back(kEnter);
    EXPECT_EQ(editLine(kRow, kCol, buffer.data(), int16_t(maxLen), int16_t(rng() % 2)), 0x0D);
    EXPECT_EQ(checked.firstFault, "");
    EXPECT_LE(strlen(buffer.data()), size_t(maxLen) + 1);
    for (size_t i = size_t(maxLen) + 2; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 'Z') << i;
  }
}

TEST(LineEditorStrings, InsertDeleteAndWidthMap) {
  char text[16] = "abcd";
  EXPECT_STREQ(insertByteLimited(text, 'x', 1, 10), "axbcd");
  EXPECT_STREQ(insertByteLimited(text, 'y', 0, 5), "yaxbc") << "a full text loses its last byte";
  EXPECT_STREQ(insertByteLimited(text, 'z', 5, 10), "yaxbc");
  EXPECT_STREQ(deleteByte(text, 0), "axbc");
  EXPECT_STREQ(deleteByte(text, 4), "axbc");
  uint8_t map[8];
  memset(map, 9, sizeof map);
  buildWidthMap(
      "a\x93\xfa"
      "b\xe0",
      map);
  const uint8_t expected[] = {1, 2, 1, 1, 2, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(map[i], expected[i]) << i;
  EXPECT_TRUE(isLeadByte(0x80));
  EXPECT_TRUE(isLeadByte(0x9F));
  EXPECT_TRUE(isLeadByte(0xE0));
  EXPECT_TRUE(isLeadByte(0xFF));
  EXPECT_FALSE(isLeadByte(0xA0));
  EXPECT_FALSE(isLeadByte(0xDF));
  EXPECT_FALSE(isLeadByte(0x7E));
}

}  // namespace
}  // namespace kombalt
