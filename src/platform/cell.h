// A cell of the text VRAM: character byte low, attribute byte high. The one vocabulary the
// platform shares with every layer above it.
#pragma once

#include <cstdint>

namespace kombalt {

using Cell = uint16_t;

}  // namespace kombalt
