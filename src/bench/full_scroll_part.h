// The first scroll part: the whole text area scrolled line by line up through the corpus and
// back down. Direct scrolls the VRAM and redraws the text area; Bios lets the BIOS scroll and
// redraws the new row.
#pragma once

#include "bench/part_table.h"

namespace kombalt {

void runFullScrollPart(PartRun& r);

}  // namespace kombalt
