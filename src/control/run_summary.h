// What an unattended run says on standard error once the terminal is back: each timed part's
// median and the 95 % interval of that median from its samples, a warning where the interval is
// too wide to compare terminals by (and how many repetitions would narrow it), the samples left
// out of the medians, and what the stamps waited for. Every line fits 80 columns.
#pragma once

#include <string>
#include <vector>

#include "bench/driver.h"

namespace kombalt {

// An interval of the median wider than this, either way, says the figure is not sure: more
// samples narrow it.
constexpr double kIntervalWarnPercent = 10.0;

// The lines, each without its line feed.
std::vector<std::string> runSummary(const RunFigures& figures);

}  // namespace kombalt
