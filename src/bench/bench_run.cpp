#include "bench/bench_run.h"

namespace kombalt {

Layout layoutFor(int16_t columns, int16_t lastRow) {
  Layout l{};
  l.columns = columns;
  l.lastRow = lastRow;
  l.textBottom = int16_t(lastRow - 1);
  l.upperPaneBottom = int16_t((lastRow - 1) / 2 + (lastRow > 92 ? 1 : 0));
  l.lowerPaneTitle = int16_t(l.upperPaneBottom + 1);
  l.lowerPaneHeight = int16_t(l.textBottom - l.lowerPaneTitle + 1);
  l.splitColumn = int16_t(columns / 2);
  l.boxTop = 4;
  l.boxLeft = int16_t(columns / 2 - 21);
  l.titleColumn = int16_t(columns / 2 - 17);
  return l;
}

MethodList methodsToRun(MethodSelection selection) {
  switch (selection) {
    case MethodSelection::VramOnly:
      return {1, {Direct, Direct}};
    case MethodSelection::BiosOnly:
      return {1, {Bios, Bios}};
    case MethodSelection::Both:
      break;
  }
  return {2, {Direct, Bios}};
}

bool methodRuns(MethodSelection selection, Method m) {
  const MethodList list = methodsToRun(selection);
  return list.methods[0] == m || (list.count > 1 && list.methods[1] == m);
}

}  // namespace kombalt
