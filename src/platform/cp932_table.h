// CP932 as data: the Unicode code point of every double-byte pair, and the pairs whose glyph is
// East Asian ambiguous (one column in most terminals). Generated once from glibc's iconv by
// scripts/cp932/generate.sh, so the program needs no converter at run time.
#pragma once

#include <cstdint>

namespace kombalt::platform {

// Lead bytes 81h-9Fh and E0h-FCh; trail bytes 40h-FCh without 7Fh.
constexpr int kCp932LeadCount = 60, kCp932TrailCount = 188;
constexpr int kCp932AmbiguousCount = 306;

inline int cp932LeadIndex(uint8_t lead) {
  return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}
inline int cp932TrailIndex(uint8_t trail) {
  return trail < 0x7F ? trail - 0x40 : trail - 0x41;
}

// 0 where the pair is undefined.
extern const uint16_t kCp932Pairs[kCp932LeadCount][kCp932TrailCount];
// Lead << 8 | trail, ascending.
extern const uint16_t kCp932Ambiguous[kCp932AmbiguousCount];

}  // namespace kombalt::platform
