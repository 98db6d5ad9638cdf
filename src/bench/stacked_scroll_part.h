// The stacked two-pane scroll part: an upper and a lower window, each with its own title bar,
// scrolled alone up through the text and back, then both at once in opposite directions.
#pragma once

#include "bench/part_table.h"

namespace kombalt {

void runStackedScrollPart(PartRun& r);

}  // namespace kombalt
