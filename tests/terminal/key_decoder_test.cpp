#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/printers.h"

namespace kombalt::terminal {
namespace {

using namespace platform;  // the emulated PC's keys, clock and machine

using Keys = std::vector<KeyStroke>;

KeyStroke ext(uint8_t s) {
  return {s, 0};
}
KeyStroke chr(uint8_t c, uint8_t s = 0) {
  return {s, c};
}

// Feeds the parts one read at a time, 1 ms apart, then lets every wait run out.
Keys decode(const std::vector<std::string>& parts, std::vector<InputEvent>* replies = nullptr) {
  KeyDecoder d;
  std::vector<InputEvent> events;
  uint64_t now = 1000000;
  for (const std::string& p : parts) {
    d.feed(reinterpret_cast<const uint8_t*>(p.data()), p.size(), now, events);
    now += 1000;
  }
  d.expire(now + 2000000, events);
  Keys keys;
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Key)
      keys.push_back(e.key);
    else if (replies)
      replies->push_back(e);
  }
  return keys;
}

struct Case {
  const char* name;
  std::vector<std::string> input;
  Keys keys;
};

const Case kCases[] = {
    {"letters", {"aZ~"}, {chr('a'), chr('Z'), chr('~')}},
    {"enter", {"\r"}, {chr(0x0D, scan::kEnter)}},
    {"keypad enter as lf", {"\n"}, {chr(0x0D, scan::kEnter)}},
    {"cr lf is one enter", {"\r\n"}, {chr(0x0D, scan::kEnter)}},
    {"cr and lf apart", {"\r", "\n"}, {chr(0x0D, scan::kEnter), chr(0x0D, scan::kEnter)}},
    {"backspace 7f", {"\x7f"}, {chr(0x08, scan::kBackspace)}},
    {"backspace 08", {"\x08"}, {chr(0x08, scan::kBackspace)}},
    {"tab", {"\t"}, {chr(0x09, scan::kTab)}},
    {"ctrl+c", {"\x03"}, {chr(0x03)}},
    {"ctrl+y", {"\x19"}, {chr(0x19)}},
    {"lone escape", {"\x1b"}, {chr(0x1B, scan::kEscape)}},
    {"two escapes", {"\x1b\x1b"}, {chr(0x1B, scan::kEscape), chr(0x1B, scan::kEscape)}},
    {"up", {"\x1b[A"}, {ext(scan::kUp)}},
    {"down ss3", {"\x1bOB"}, {ext(scan::kDown)}},
    {"right", {"\x1b[C"}, {ext(scan::kRight)}},
    {"left ss3", {"\x1bOD"}, {ext(scan::kLeft)}},
    {"home csi H", {"\x1b[H"}, {ext(scan::kHome)}},
    {"home 1~", {"\x1b[1~"}, {ext(scan::kHome)}},
    {"home 7~", {"\x1b[7~"}, {ext(scan::kHome)}},
    {"home ss3", {"\x1bOH"}, {ext(scan::kHome)}},
    {"end csi F", {"\x1b[F"}, {ext(scan::kEnd)}},
    {"end 4~", {"\x1b[4~"}, {ext(scan::kEnd)}},
    {"end 8~", {"\x1b[8~"}, {ext(scan::kEnd)}},
    {"end ss3", {"\x1bOF"}, {ext(scan::kEnd)}},
    {"insert", {"\x1b[2~"}, {ext(scan::kInsert)}},
    {"insert st", {"\x1b[4h"}, {ext(scan::kInsert)}},
    {"delete", {"\x1b[3~"}, {ext(scan::kDelete)}},
    {"delete st", {"\x1b[P"}, {ext(scan::kDelete)}},
    {"page up", {"\x1b[5~"}, {ext(scan::kPgUp)}},
    {"page down", {"\x1b[6~"}, {ext(scan::kPgDn)}},
    {"F1 ss3", {"\x1bOP"}, {ext(scan::kF1)}},
    {"F4 ss3", {"\x1bOS"}, {ext(0x3E)}},
    {"F1 11~", {"\x1b[11~"}, {ext(scan::kF1)}},
    {"F3 13~", {"\x1b[13~"}, {ext(0x3D)}},
    {"F5", {"\x1b[15~"}, {ext(0x3F)}},
    {"F6", {"\x1b[17~"}, {ext(0x40)}},
    {"F10", {"\x1b[21~"}, {ext(scan::kF10)}},
    {"F11", {"\x1b[23~"}, {ext(scan::kF11)}},
    {"F12", {"\x1b[24~"}, {ext(scan::kF12)}},
    {"shift F1 xterm", {"\x1b[1;2P"}, {ext(scan::kF1)}},
    {"linux console F1", {"\x1b[[A"}, {ext(scan::kF1)}},
    {"ctrl+home xterm", {"\x1b[1;5H"}, {ext(scan::kCtrlHome)}},
    {"ctrl+home tilde", {"\x1b[1;5~"}, {ext(scan::kCtrlHome)}},
    {"ctrl+home urxvt", {"\x1b[7^"}, {ext(scan::kCtrlHome)}},
    {"shift+home", {"\x1b[1;2H"}, {ext(scan::kHome)}},
    {"keypad enter", {"\x1bOM"}, {chr(0x0D, scan::kEnter)}},
    {"split csi", {"\x1b[", "2", "4~"}, {ext(scan::kF12)}},
    {"split after escape", {"\x1b", "[A"}, {ext(scan::kUp)}},
    {"split ss3", {"\x1bO", "P"}, {ext(scan::kF1)}},
    {"utf8 kanji", {"\xe6\x97\xa5"}, {chr(0x93), chr(0xFA)}},
    {"utf8 split", {"\xe6", "\x97", "\xa5"}, {chr(0x93), chr(0xFA)}},
    {"utf8 halfwidth katakana", {"\xef\xbd\xb1"}, {chr(0xB1)}},
    {"utf8 fullwidth B", {"\xef\xbc\xa2"}, {chr(0x82), chr(0x61)}},
    {"utf8 without cp932 form",
     {"\xf0\x9f\x98\x80"
      "a"},
     {chr('a')}},
    {"utf8 broken", {"\xe6\x41"}, {chr('A')}},
    {"stray continuation",
     {"\x80\xbf"
      "b"},
     {chr('b')}},
    {"unknown csi swallowed",
     {"\x1b[99z"
      "x"},
     {chr('x')}},
    {"mouse-like swallowed",
     {"\x1b[<0;3;4M"
      "y"},
     {chr('y')}},
    {"bracketed paste marks",
     {"\x1b[200~"
      "q"
      "\x1b[201~"},
     {chr('q')}},
    {"osc reply swallowed",
     {"\x1b]11;rgb:0000/0000/0000\x1b\\"
      "z"},
     {chr('z')}},
    {"osc split",
     {"\x1b]10;rgb:ff",
      "ff/ffff/ffff\x07"
      "z"},
     {chr('z')}},
    {"dcs swallowed",
     {"\x1bP1$r0m\x1b\\"
      "k"},
     {chr('k')}},
    {"alt+x swallowed",
     {"\x1bx"
      "w"},
     {chr('w')}},
    {"ctrl+@", {std::string(1, '\0')}, {ext(0x03)}},
};

TEST(KeyDecoder, TerminalSequencesGiveTheirKeystrokes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.input), c.keys);
  }
}

TEST(KeyDecoder, RepliesNeverBecomeKeys) {
  std::vector<InputEvent> replies;
  const Keys keys =
      decode({"\x1b[0n", "\x1b[12;3R", "\x1b[?69;2$y", "\x1b[?62;22c", "\x1b[>1;10;0c",
              "\x1b[?1;2c", "\x1bP>|xterm(390)\x1b\\", "a", "\x1b[3n"},
             &replies);
  EXPECT_EQ(keys, Keys{chr('a')});
  ASSERT_EQ(replies.size(), 8u);
  EXPECT_EQ(replies[0].kind, InputEvent::StatusReport);
  EXPECT_EQ(replies[7].kind, InputEvent::StatusReport) << "a malfunction is an answer too";
  EXPECT_EQ(replies[7].a, 3);
  EXPECT_EQ(replies[1].kind, InputEvent::CursorReport);
  EXPECT_EQ(replies[1].a, 12);
  EXPECT_EQ(replies[1].b, 3);
  EXPECT_EQ(replies[2].kind, InputEvent::ModeReport);
  EXPECT_EQ(replies[2].a, 69);
  EXPECT_EQ(replies[2].b, 2);
  EXPECT_EQ(replies[3].kind, InputEvent::DeviceAttributes);
  EXPECT_EQ(replies[4].kind, InputEvent::SecondaryAttributes);
  EXPECT_EQ(replies[4].text, "1;10;0");
  EXPECT_EQ(replies[5].kind, InputEvent::DeviceAttributes);
  EXPECT_EQ(replies[6].kind, InputEvent::TerminalVersion);
  EXPECT_EQ(replies[6].text, "xterm(390)");
  // The second version string ended with BEL and held control bytes, which are left out; bytes
  // of other characters stay for the reader to check.
  std::vector<InputEvent> more;
  decode({"\x1bP>|bad\x01name\x7f\xa4\x07"}, &more);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0].text, "badname\xa4");
}

// Only DCS 1 $ r Ps SP q ST with one digit 0 to 6 is the terminal's cursor style.
TEST(KeyDecoder, TheCursorStyleAnswer) {
  const std::pair<const char*, int> cases[] = {
      {"\x1bP1$r2 q\x1b\\", 2},  {"\x1bP1$r0 q\x1b\\", 0},  {"\x1bP1$r6 q\x1b\\", 6},
      {"\x1bP1$r7 q\x1b\\", -1}, {"\x1bP1$r q\x1b\\", -1},  {"\x1bP1$r12 q\x1b\\", -1},
      {"\x1bP0$r\x1b\\", -1},    {"\x1bP1$r2 m\x1b\\", -1}, {"\x1b]1$r2 q\x1b\\", -1},
  };
  for (const auto& [answer, style] : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(answer)));
    std::vector<InputEvent> replies;
    EXPECT_EQ(decode({answer}, &replies), Keys{});
    int found = -1;
    for (const InputEvent& e : replies)
      if (e.kind == InputEvent::CursorStyle) found = e.a;
    EXPECT_EQ(found, style);
  }
}

TEST(KeyDecoder, EscapeWaitsBeforeItBecomesAKey) {
  KeyDecoder d;
  std::vector<InputEvent> events;
  const uint8_t esc = 0x1B;
  d.feed(&esc, 1, 1000000, events);
  d.expire(1000000 + KeyDecoder::kEscapeWaitMicros - 1, events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(d.deadline(), 1000000 + KeyDecoder::kEscapeWaitMicros);
  d.expire(1000000 + KeyDecoder::kEscapeWaitMicros, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key, (KeyStroke{scan::kEscape, 0x1B}));
  EXPECT_EQ(d.deadline(), 0u);
}

TEST(KeyDecoder, ALateByteAfterEscapeIsAKeyOfItsOwn) {
  KeyDecoder d;
  std::vector<InputEvent> events;
  const uint8_t esc = 0x1B, a = 'a';
  d.feed(&esc, 1, 1000000, events);
  d.feed(&a, 1, 1000000 + 100000, events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key.ch, 0x1B);
  EXPECT_EQ(events[1].key.ch, 'a');
}

}  // namespace
}  // namespace kombalt::terminal
