// A one-line confirmation: "OK? YES NO " with a highlight moved between the two words.
#pragma once

#include <cstdint>

namespace kombalt {

// 0 for YES, 1 for NO, -1 when left with Escape. The prompt and its highlight stay on screen.
int16_t askYesNo(int16_t row, int16_t col);

}  // namespace kombalt
