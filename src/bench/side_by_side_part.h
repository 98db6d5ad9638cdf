// The side-by-side two-pane scroll part: a left and a right window split by a divider, one title
// row for both, each pane scrolled alone and then both at once in opposite directions, with the
// half-width copies of the text.
#pragma once

#include "bench/part_table.h"

namespace kombalt {

void runSideBySidePart(PartRun& r);

}  // namespace kombalt
