/*
 * Runs a table of strings through validUtf8 and compares whole results, which pins both what is
 * replaced and what must pass unchanged.
 */
#include "platform/outside_text.h"

#include <gtest/gtest.h>

namespace kombalt {
namespace {

const std::string kFffd = "\xef\xbf\xbd";

// A malformed sequence gives one U+FFFD for each of its bytes, three for ED A0 80, while the
// well-formed control C2 9B gives one for the pair.
TEST(OutsideText, InvalidBytesAndControlsBecomeReplacementCharacters) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ASCII", "xterm-256color", "xterm-256color"},
      {"UTF-8 kept", "端末 kitty", "端末 kitty"},
      {"EUC-JP bytes", "xterm-\xa4\xa2", "xterm-" + kFffd + kFffd},
      {"a lead byte cut off", "ab\xe7\xab", "ab" + kFffd + kFffd},
      {"an overlong slash", "\xc0\xaf", kFffd + kFffd},
      {"a surrogate", "\xed\xa0\x80", kFffd + kFffd + kFffd},
      {"past U+10FFFF", "\xf4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"four bytes kept", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"C0, DEL and C1", "a\x1b[31m\x7f\xc2\x9b", "a" + kFffd + "[31m" + kFffd + kFffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validUtf8(c.in), c.out);
  }
}

}  // namespace
}  // namespace kombalt
