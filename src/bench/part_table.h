// The timed parts of a run as one table, in the order the run takes them: what each is called,
// what it announces, whether it counts toward the result box's rates, and the function that
// runs it. The driver, the scoring, the final screen, the summary and the JSON all walk it, so a
// new part is one row here and a file of its own.
#pragma once

#include <span>

#include "bench/bench_run.h"
#include "bench/corpus.h"
#include "ui/menu.h"

namespace kombalt {

// What a timed part draws with and where it puts its figures.
struct PartRun {
  BenchRun& run;
  const TestCorpus& corpus;
  const Layout& layout;
  const RunSettings& settings;
};

struct PartInfo {
  Part part;
  const char* title;     // in the summary and on the final screen: "full-screen scroll"
  const char* jsonName;  // the key of its figures in the JSON: "full_scroll"
  MenuItem menu[2];      // the items it announces before its methods, in order
  int menuItems;
  bool charRate;         // its characters and time give the box's characters per second
  bool scrollRate;       // its lines and time count toward the box's lines per second
  // Draws the part's screens and times it for each method of the selection, into
  // run.parts[part]; a reference, so that a row without its function does not compile.
  void (&run)(PartRun& r);
};

std::span<const PartInfo> partTable();
const PartInfo& partInfo(Part p);

}  // namespace kombalt
