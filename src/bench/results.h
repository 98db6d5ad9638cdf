// Scoring and the result box: characters and lines per second and a rating in points for each
// method, shown under a fresh display-information box and copied into resultSnapshot, from which
// the final screen shows them again.
#pragma once

#include <cstdint>
#include <string>

#include "bench/bench_run.h"
#include "bench/corpus.h"
#include "screen/types.h"

namespace kombalt {

struct BenchResult {
  uint64_t charRate[2];  // characters per second of the Paging test
  uint64_t lineRate[2];  // lines per second over the scroll tests
  uint64_t points[2];    // charRate x lineRate / 20000
};

// 17 rows of 43 cells (character, attribute) saved from one row above boxTop.
constexpr int kSnapshotRows = 17, kSnapshotColumns = 43;
extern uint8_t resultSnapshot[2560];

// The run's totals from its parts' figures, as the part table says each counts: characters and
// their time from the character parts, lines and their time (medians summed) from the scroll
// parts.
void sumParts(BenchRun& run);
// The zero guards (a duration of 0 counts as 1 µs with a count of 0, in the run itself) and the
// rates from the totals: count x 1000000 / microseconds, in 64 bits.
BenchResult scoreRun(BenchRun& run);

// One value line of the box: the Direct and the Bios value in their fields, from boxLeft + 16 as
// the format gives it while the line ends by boxLeft + 41 (a value may be wider than its field).
// A line that would end further right gets one blank between the values and starts further
// left, but never left of its label's end; wider still, it runs over the frame.
struct ValueLine {
  std::string text;
  int16_t column;
};
enum class ValueKind { Chars, Lines, Points };
ValueLine valueLine(ValueKind kind, uint64_t direct, uint64_t bios, int16_t boxLeft);

// Releases the corpus, sums and scores, shows the box and saves it; waits for a key with the
// cursor shown and returns it (F or f shows a capital F between the brackets). An unattended run
// waits for none: F where a comment was given, else none.
KeyCode showResults(BenchRun& run, TestCorpus& corpus, const Layout& layout,
                    const RunSettings& settings, BenchResult& result);

}  // namespace kombalt
