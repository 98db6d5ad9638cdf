// The timed parts of a run as one table, in the order the run takes them: what each is called,
// what it announces, whether it counts toward the result box's rates, and the function that
// runs it. The driver, the scoring, the final screen, the summary and the JSON all walk it, so a
// new part is its enumerator (bench_run.h), one row here and a file pair of its own named
// *_part.cpp/.h, which the build finds by that name.
#pragma once

#include <span>
#include <string>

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
  Part part;  // from the part's row: a part never names its own enumerator
};

struct PartInfo {
  Part part;
  const char* title;     // in the summary and on the final screen: "full-screen scroll" (ASCII)
  const char* jsonName;  // the key of its figures in the JSON: "full_scroll"
  MenuItem menu[2];      // the items it announces before its methods, in order
  int menuItems;
  bool charRate;    // its characters and time give the box's characters per second
  bool scrollRate;  // its lines and time count toward the box's lines per second
  // Draws the part's screens and times it for each method of the selection, into
  // run.parts[part] (forEachMethod); a reference, so that a row without it does not compile.
  void (&run)(PartRun& r);
};

std::span<const PartInfo> partTable();
const PartInfo& partInfo(Part p);

// A part a test adds after the program's own, with `part` kPartCount; false where one was added
// already. The program adds none.
bool addPart(const PartInfo& row);

// Where titles stand in a column before figures: the title padded to kTitleColumns, or cut to
// one column less, so that the figures after it line up whatever its length.
constexpr int kTitleColumns = 20;
std::string titleColumn(const PartInfo& p);

// Each method of the run's selection in order, with the figures the part fills for it.
template <class Each>
void forEachMethod(PartRun& r, Each each) {
  const MethodList methods = methodsToRun(methodSelection);
  for (int k = 0; k < methods.count; ++k) {
    const Method m = methods.methods[k];
    each(m, r.run.parts[r.part][m]);
  }
}

}  // namespace kombalt
