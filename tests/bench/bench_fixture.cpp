#include "bench_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "screen/dos.h"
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
  // The animation paints a chosen item's 22 cells in 31h.
  if (count == 22 && first % m.columns == 3 && uint8_t(m.vram[first] >> 8) == 0x31)
    chosenItems.push_back(first / m.columns - 3);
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

BenchFixture::BenchFixture(int rows, int columns, const std::string& text)
    : t(sized(rows, columns)),
      layout(layoutFor(int16_t(columns), int16_t(rows - 1))),
      log(t, rows - 2) {
  t.clock.microsPerRead = 25;  // the menu pauses run out as the program reads the clock
  setAbortHandler([](int16_t) { exitProcess(0); });
  corpusFromText(corpus, int16_t(columns), text);
  t.m.displays.push_back(&log);
}

BenchFixture::~BenchFixture() {
  t.m.displays.pop_back();
  releaseCorpus(corpus);
}

}  // namespace kombalt::testing
