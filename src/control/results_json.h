// The run's figures as one JSON object (a JSON Lines record), for scripts and for comparing
// terminals: the program, the date, what the terminal said of itself, and for every timed part
// and method the samples, their median, spread and rates, beside the result box's rates.
#pragma once

#include <string>

#include "bench/driver.h"
#include "platform/result.h"

namespace kombalt {

struct JsonContext {
  std::string version;  // the program's
  bool syncRequested = false;
  int repeat = 1;  // the --repeat the run was given
  bool hasLabel = false;
  std::string label;    // the --label text, as given
  int settleMs = 0;     // the --settle it was given
  int minTimeMs = 0;    // the --min-time it was given (0: the --repeat rule)
  bool trials = false;  // a survey's interleaved trials: each sample's cycle is written
};

// One line, without its line feed.
std::string resultsJson(const RunFigures& figures, const JsonContext& context);
// The run's DOS date and time as ISO 8601 with the offset local time had then (summer time
// included): "2026-07-15T12:00:00+02:00".
std::string isoDate(const BenchRun& run);

// Appends the line and its line feed to `path` ("-": standard output) as one record: a regular
// file gets whole lines only. Its failure names the path.
Result<> appendJsonLine(const std::string& path, const std::string& line);

}  // namespace kombalt
