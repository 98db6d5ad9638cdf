// The "Paging" part: whole screens of numbered lines rewritten sixty times over, redrawn once a
// screen (Direct) or once a row (Bios); it counts the lines and their text bytes.
#pragma once

#include "bench/part_table.h"

namespace kombalt {

// 255 / lastRow screens a pass: 10 for 25 rows, 5 for 50, 1 from lastRow 128 on.
inline int16_t screensPerPass(int16_t lastRow) {
  return int16_t(255 / lastRow);
}

void runPagingPart(PartRun& r);

}  // namespace kombalt
