#include "platform/code_page.h"

#include <memory>
#include <unordered_map>

#include "platform/cp932_table.h"

namespace kombalt::platform {
namespace {

using FromUnicode = std::unordered_map<uint32_t, uint16_t>;

// ASCII and the half-width katakana stand for themselves; then every pair in ascending order,
// the first of two pairs of one character kept. The private-use pairs (user-defined characters)
// are no character a user can type.
std::unique_ptr<FromUnicode> build() {
  auto map = std::make_unique<FromUnicode>();
  for (uint32_t b = 0; b < 0x80; ++b) map->emplace(b, uint16_t(b));
  for (uint32_t b = 0xA1; b <= 0xDF; ++b) map->emplace(0xFF61 + (b - 0xA1), uint16_t(b));
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isCp932Lead(uint8_t(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const uint32_t cp =
          kCp932Pairs[cp932LeadIndex(uint8_t(lead))][cp932TrailIndex(uint8_t(trail))];
      if (cp == 0 || (cp >= 0xE000 && cp <= 0xF8FF)) continue;
      map->emplace(cp, uint16_t(lead << 8 | trail));
    }
  }
  return map;
}

}  // namespace

uint16_t cp932FromUnicode(uint32_t codepoint) {
  static const std::unique_ptr<FromUnicode> map = build();
  const auto it = map->find(codepoint);
  return it == map->end() ? 0 : it->second;
}

}  // namespace kombalt::platform
