// What an unattended run says on standard error once the terminal is back: each timed part's
// median and spread, a warning where a spread is too wide to compare terminals by, the samples
// left out of the medians, and what the stamps waited for. Every line fits 80 columns.
#pragma once

#include <string>
#include <vector>

#include "bench/driver.h"

namespace kombalt {

// A spread (max - min over the median) above this says the machine's noise is in the figure.
constexpr double kSpreadWarnPercent = 10.0;

// The lines, each without its line feed.
std::vector<std::string> runSummary(const RunFigures& figures);

}  // namespace kombalt
