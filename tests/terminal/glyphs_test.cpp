#include "terminal/glyphs.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <wchar.h>

namespace kombalt::terminal {
namespace {

using namespace platform;  // the emulated PC's keys, clock and machine

TEST(Glyphs, Cp932TableHoldsEveryDefinedPairWithItsWidth) {
  int defined = 0, ambiguous = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead)
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      if (const Glyph* g = cp932PairGlyph(uint8_t(lead), uint8_t(trail))) {
        ++defined;
        ambiguous += g->width == GlyphWidth::Ambiguous;
      }
  EXPECT_EQ(defined, 9604);
  EXPECT_EQ(ambiguous, 306);
}

// The table compiled into the program is what glibc's iconv "CP932" says, where it has one.
TEST(Glyphs, TheCompiledTableAgreesWithIconv) {
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (cd == iconv_t(-1) || !utf8) GTEST_SKIP() << "no CP932 converter or no C.UTF-8 locale here";
  const locale_t previous = uselocale(utf8);
  int compared = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isCp932Lead(uint8_t(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char in[2] = {char(lead), char(trail)};
      uint8_t out[8];
      char *ip = in, *op = reinterpret_cast<char*>(out);
      size_t il = 2, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && sizeof out - ol == 4;
      const uint32_t cp = ok ? uint32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24) : 0;
      const uint16_t table =
          kCp932Pairs[cp932LeadIndex(uint8_t(lead))][cp932TrailIndex(uint8_t(trail))];
      ASSERT_EQ(table, cp) << std::hex << lead << " " << trail;
      const Glyph* g = cp932PairGlyph(uint8_t(lead), uint8_t(trail));
      ASSERT_EQ(g != nullptr, cp != 0);
      if (cp && !(cp >= 0xE000 && cp <= 0xF8FF)) {
        ASSERT_EQ(g->width == GlyphWidth::Ambiguous, wcwidth(wchar_t(cp)) == 1) << std::hex << cp;
      }
      ++compared;
    }
  }
  uselocale(previous);
  freelocale(utf8);
  iconv_close(cd);
  EXPECT_EQ(compared, 60 * 188);
}

TEST(Glyphs, KnownCharacters) {
  struct Case {
    uint8_t lead, trail;
    const char* utf8;
    GlyphWidth width;
  };
  const Case cases[] = {
      {0x93, 0xFA, "日", GlyphWidth::Wide},     {0x82, 0xA0, "あ", GlyphWidth::Wide},
      {0x81, 0x5F, "＼", GlyphWidth::Wide},     {0x84, 0x9F, "─", GlyphWidth::Ambiguous},
      {0x83, 0xBF, "α", GlyphWidth::Ambiguous}, {0x81, 0x7D, "±", GlyphWidth::Ambiguous},
      {0xF0, 0x40, "〓", GlyphWidth::Wide},     {0x87, 0x40, "①", GlyphWidth::Ambiguous},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    const Glyph* g = cp932PairGlyph(c.lead, c.trail);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->text(), c.utf8);
    EXPECT_EQ(g->width, c.width);
  }
  EXPECT_EQ(cp932PairGlyph(0x81, 0x7F), nullptr);
  EXPECT_EQ(cp932PairGlyph(0x81, 0x20), nullptr);
  EXPECT_EQ(cp932PairGlyph(0xA1, 0x40), nullptr);
}

TEST(Glyphs, SingleBytes) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x01, "┌"}, {0x02, "┐"}, {0x03, "└"}, {0x04, "┘"}, {0x05, "│"},  {0x06, "─"},
      {0x1B, "←"}, {0x0A, "◙"}, {0x07, "•"}, {0x7F, "⌂"}, {0x5C, "\\"}, {0x41, "A"},
      {0xB1, "ｱ"}, {0xDF, "ﾟ"}, {0x80, "?"}, {0xA0, "?"}, {0xFD, "?"},  {0x93, "?"},
  };
  for (auto [b, text] : cases) EXPECT_EQ(singleByteGlyph(b).text(), text) << int(b);
  for (int b = 0; b < 256; ++b) {
    const Glyph& n = narrowSingleByteGlyph(uint8_t(b));
    EXPECT_NE(n.width, GlyphWidth::Ambiguous) << b;
    EXPECT_NE(n.width, GlyphWidth::Wide) << b;
  }
}

TEST(Glyphs, UnicodeToCp932) {
  EXPECT_EQ(cp932FromUnicode(U'日'), 0x93FA);
  EXPECT_EQ(cp932FromUnicode(U'ｱ'), 0xB1);
  EXPECT_EQ(cp932FromUnicode(U'a'), 'a');
  EXPECT_EQ(cp932FromUnicode(0x1F600), 0);
  EXPECT_EQ(cp932FromUnicode(0xE000), 0) << "user-defined characters are not typed";
}

}  // namespace
}  // namespace kombalt::terminal
