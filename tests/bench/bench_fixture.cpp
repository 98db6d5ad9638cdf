#include "bench_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/run_settings.h"
#include "screen/bios_text.h"
#include "screen/dos.h"
#include "screen/vram_ops.h"
#include "ui/frames.h"
#include "ui/menu.h"

namespace kombalt::testing {

std::string numberedText(int lines, int length) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    char head[16];
    snprintf(head, sizeof head, "E%03d", i);
    std::string line = head;
    while (int(line.size()) < length) line += char('a' + (line.size() + i) % 26);
    text += line + "\n";
  }
  return text;
}

CorpusResult corpusFromText(TestCorpus& corpus, int16_t columns, const std::string& text) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  const CorpusResult r = readCorpus(corpus, columns, f);
  fclose(f);
  return r;
}

ShownLine shownLine(const TestMachine& t, int row) {
  const std::string cells = shownText(t, row, 0, 10);
  if (uint8_t(cells[5]) != 0x05) return {};
  ShownLine s;
  s.label = atoi(cells.substr(0, 5).c_str());
  if (cells[6] == 'E') s.entry = atoi(cells.substr(7, 3).c_str());
  return s;
}

void RedrawLog::showCells(const platform::Machine& m, int first, int count, platform::Source why) {
  if (why != platform::Source::Redraw) return;
  ++redraws;
  if (const int item = chosenMenuItem(m, first, count); item >= 0) chosenItems.push_back(item);
  // MemoryDisplay comes first in the machine's list: the cells are already shown.
  bool wholeRow = false;
  for (int r = (first + m.columns - 1) / m.columns; (r + 1) * m.columns <= first + count; ++r) {
    rows.push_back({r, shownLine(t_, r)});
    wholeRow = true;
  }
  if (wholeRow) checkTextArea();
}

void RedrawLog::checkTextArea() {
  const int top = shownLine(t_, 1).label;
  topLabels.push_back(top);
  for (int r = 2; r <= textBottom_; ++r)
    if (top < 0 || shownLine(t_, r).label != top + r - 1) {
      ++breaks;
      return;
    }
}

void Checkpoints::endStep(const platform::Machine& m) {
  unshown += t_.display->shown != m.vram;
  std::vector<Cell> cells = m.vram;
  for (int r : titleRows_) std::fill_n(cells.begin() + r * t_.m.columns, t_.m.columns, Cell(0));
  screens.push_back(std::move(cells));
}

std::string paneFaults(const std::vector<Cell>& cells, int columns, const char* pane, int top,
                       int bottom, int column) {
  auto text = [&](int r, int c, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(cells[size_t(r) * columns + c + i]);
    return s;
  };
  int previous = -1;
  for (int r = top; r <= bottom; ++r) {
    const std::string where = std::string(pane) + ", row " + std::to_string(r);
    const int label = atoi(text(r, column, 5).c_str());
    if (uint8_t(text(r, column + 5, 1)[0]) != 0x05) return where + ": no bar after the label";
    if (previous >= 0 && label != previous + 1)
      return where + ": label " + std::to_string(label) + " below " + std::to_string(previous);
    char entry[16];
    snprintf(entry, sizeof entry, "E%03d", label - 1);
    if (text(r, column + 6, 4) != entry)
      return where + ": label " + std::to_string(label) + " beside " + text(r, column + 6, 4);
    previous = label;
  }
  return {};
}

std::string titleFaults(const TestMachine& t, const std::vector<TitleText>& texts) {
  std::vector<Cell> expected(t.m.vram.size(), 0);
  std::vector<int> rows;
  for (const TitleText& x : texts) {
    if (std::find(rows.begin(), rows.end(), x.row) == rows.end()) rows.push_back(x.row);
    for (size_t i = 0; i < x.text.size(); ++i)
      expected[size_t(x.row) * t.m.columns + x.column + i] = Cell(x.attr << 8 | uint8_t(x.text[i]));
  }
  for (int r : rows)
    for (int c = 0; c < t.m.columns; ++c) {
      const Cell want = expected[size_t(r) * t.m.columns + c];
      const Cell got = t.display->shown[size_t(r) * t.m.columns + c];
      if (want == got) continue;
      char text[96];
      snprintf(text, sizeof text, "(%d, %d): expected '%c' in %02Xh, shown '%c' in %02Xh", r, c,
               uint8_t(want) >= 0x20 ? char(want) : '?', want >> 8,
               uint8_t(got) >= 0x20 ? char(got) : '?', got >> 8);
      return text;
    }
  return {};
}

BenchFixture::BenchFixture(int rows, int columns, const std::string& text)
    : t(sized(rows, columns)),
      layout(layoutFor(int16_t(columns), int16_t(rows - 1))),
      log(t, rows - 2) {
  t.clock.microsPerRead = 25;  // the menu pauses run out as the program reads the clock
  setAbortHandler([](int16_t) { exitProcess(0); });
  corpusFromText(corpus, int16_t(columns), text);
  t.m.displays.push_back(&log);
}

void setFigures(BenchRun& run, Part part, Method m, PartCounts counts, uint64_t micros) {
  PartFigures& f = run.parts[part][m];
  f = PartFigures{};
  f.counts = counts;
  f.samples = 1;
  f.micros[0] = micros;
}

void BenchFixture::runPart(Part part) {
  PartRun r{run, corpus, layout, settings, part};
  partInfo(part).run(r);
}

void BenchFixture::drawTestScreen() {
  t.m.displays.pop_back();  // the log sees only the phase under test
  clearScreen();
  paintRows(0, 0, 0, layout.columns, 0x70);
  paintRows(1, 0, layout.textBottom, layout.columns, 0x10);
  drawKeyBar(layout.lastRow, layout.columns, 0x70);
  biosPutString(0, layout.titleColumn, titleText, 0x70);
  t.m.displays.push_back(&log);
}

BenchFixture::~BenchFixture() {
  t.m.displays.pop_back();
  releaseCorpus(corpus);
}

}  // namespace kombalt::testing
