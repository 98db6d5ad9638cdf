// The pieces of a run on the memory platform: a corpus read from a text the test gives, a
// zeroed run record and the layout, and a display that notes what every redraw showed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bench/bench_run.h"
#include "bench/corpus.h"
#include "bench/part_table.h"
#include "screen/types.h"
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

// The screen at the end of every step of a timed part (a scroll step, the refill of a pane, the
// redraw after unseen moves): the VRAM, with the title rows left out (they name the method), and
// how many steps ended with the screen not showing what the VRAM holds.
class Checkpoints final : public platform::Display {
 public:
  Checkpoints(const TestMachine& t, std::vector<int> titleRows)
      : t_(t), titleRows_(std::move(titleRows)) {}
  std::vector<std::vector<Cell>> screens;
  int unshown = 0;
  void showCells(const platform::Machine&, int, int, platform::Source) override {}
  void scrollWindow(const platform::Machine&, const platform::ScrollWindow&) override {}
  void paletteChanged(const platform::Machine&, int) override {}
  void endStep(const platform::Machine& m) override;

 private:
  const TestMachine& t_;
  std::vector<int> titleRows_;
};

// A pane of test lines on a checkpoint's screen: labels in steps of one down its rows, each
// beside the text of the entry one below its number. Returns the first fault, naming the pane
// and the row, or empty.
std::string paneFaults(const std::vector<Cell>& cells, int columns, const char* pane, int top,
                       int bottom, int column);

// One text on a title row: where it starts and its attribute.
struct TitleText {
  int row, column;
  std::string text;
  TextAttr attr;
};
// Where the title rows differ from the texts given, painted in order over blanks (the first text
// of a row spans it); empty where they agree.
std::string titleFaults(const TestMachine& t, const std::vector<TitleText>& texts);

// One sample of a part's figures: its counts and one duration.
void setFigures(BenchRun& run, Part part, Method m, PartCounts counts, uint64_t micros);

struct BenchFixture {
  BenchFixture(int rows, int columns, const std::string& text);
  ~BenchFixture();
  // Runs one timed part with the fixture's settings.
  void runPart(Part part);  // its row's function, as the driver runs it
  // The lines one repetition of the part counted for method m.
  uint32_t lines(Part part, Method m) const { return run.parts[part][m].counts.lines; }
  // The test screen the run draws before its first phase: title bar, text area and key bar.
  void drawTestScreen();
  TestMachine t;
  TestCorpus corpus{};
  BenchRun run{};
  Layout layout;
  RunSettings settings;
  RedrawLog log;
};

}  // namespace kombalt::testing
