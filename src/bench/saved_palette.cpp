#include "bench/saved_palette.h"

namespace kombalt {

SavedPalette savedPalette = {1, 0, 0, 42};

}  // namespace kombalt
