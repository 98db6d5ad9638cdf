// The comment box and the report appended to "KOMBALT.RES" in the current directory: the date and
// time of the run, the comment, the two display-information lines and the result table, with
// the exact bytes and the mixed line ends of the format.
#pragma once

#include <string>

#include "bench/bench_run.h"
#include "bench/results.h"
#include "platform/result.h"

namespace kombalt {

extern char reportComment[60];

// The report's file, in the current directory.
inline constexpr char kReportFile[] = "KOMBALT.RES";

// The comment box under the result box; the comment edited into reportComment (an unattended run
// takes the command line's as it is).
void askForComment(const Layout& layout, const RunSettings& settings);

// The report's nine lines for this run, the comment as it stands with its "\r\n\n" appended.
std::string reportText(const BenchRun& run, const BenchResult& result, const char* comment);

// Asks for the comment, then appends the report in one write under a lock. Anything but a regular
// file is refused; a write that fails puts the file back to its length before. Its failure says
// why ("KOMBALT.RES: reason").
Result<> writeReport(const BenchRun& run, const BenchResult& result, const Layout& layout,
                     const RunSettings& settings);

}  // namespace kombalt
