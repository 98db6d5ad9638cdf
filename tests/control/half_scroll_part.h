// A timed part of the tests' own, never in the program: the upper half of the text area scrolled
// a line at a time by either method. It is added to the part table after the program's four,
// under a title longer than any column it is shown in, to show that a part is its file pair and
// its row, and nothing else.
#pragma once

#include "bench/part_table.h"

namespace kombalt::testing {

constexpr int kHalfScrollSteps = 40;

void runHalfScrollPart(PartRun& r);

// Its row, numbered after the program's parts.
PartInfo halfScrollRow();

}  // namespace kombalt::testing
