// The pieces of a run on the memory platform: a corpus read from a text the test gives, a
// zeroed run record and the layout, and a display that notes what every redraw showed.
#pragma once

#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "bench/corpus.h"
#include "support/test_machine.h"

namespace kombalt::testing {

// Lines "E000 ..." to "E(n-1) ...": each entry says which it is in its first four bytes.
std::string numberedText(int lines, int length = 120);
// Reads a corpus from `text` as the data file would give it.
CorpusResult corpusFromText(TestCorpus& corpus, int16_t columns, const std::string& text);

// A test line as the screen shows it: its label and the entry number its text starts with
// (-1 where the row shows no test line).
struct ShownLine {
  int label = -1, entry = -1;
};
ShownLine shownLine(const TestMachine& t, int row);

// After every redraw request: the rows it covered whole, as test lines; the label on the top
// text row and how often the text area did not show labels in steps of one; and the menu items
// the animation chose.
class RedrawLog final : public platform::Display {
 public:
  RedrawLog(const TestMachine& t, int textBottom) : t_(t), textBottom_(textBottom) {}
  struct Entry {
    int row;
    ShownLine line;
  };
  std::vector<Entry> rows;
  std::vector<int> topLabels;
  int breaks = 0;
  std::vector<int> chosenItems;
  int redraws = 0, scrolls = 0;
  void showCells(const platform::Machine& m, int first, int count, platform::Source why) override;
  void scrollWindow(const platform::Machine&, const platform::ScrollWindow&) override { ++scrolls; }
  void paletteChanged(const platform::Machine&, int) override {}

 private:
  void checkTextArea();
  const TestMachine& t_;
  int textBottom_;
};

struct BenchFixture {
  BenchFixture(int rows, int columns, const std::string& text);
  ~BenchFixture();
  TestMachine t;
  TestCorpus corpus{};
  BenchRun run{};
  Layout layout;
  RedrawLog log;
};

}  // namespace kombalt::testing
