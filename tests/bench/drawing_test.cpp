// A whole unattended run drawn by the renderer into a sink, beside the least stream of the same
// screens: every timed part of both methods sends no more bytes than the least stream of its
// screens, and writes once a step.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bench/driver.h"
#include "bench/part_table.h"
#include "bench/run_settings.h"
#include "support/least_stream.h"
#include "support/test_machine.h"
#include "terminal/terminal_display.h"

namespace kombalt {
namespace {

// What the renderer writes, counted as the terminal session counts it.
class CountingSink final : public terminal::OutputSink {
 public:
  explicit CountingSink(platform::Machine& m) : m_(m) {}
  void write(std::string_view bytes) override {
    m_.terminal.bytesWritten += bytes.size();
    ++m_.terminal.writes;
  }

 private:
  platform::Machine& m_;
};

struct Drawn {
  RunOutcome outcome;
  std::vector<size_t> least, steps;  // per timed run, in the order of the run: bytes, steps that
                                     // wrote anything
};

Drawn drawRun(bool margins) {
  testing::TestMachine t(testing::sized(25, 80));
  testing::StampClock clock;
  t.m.clock = &clock;
  CountingSink sink(t.m);
  terminal::TerminalCaps caps;
  caps.leftRightMargins = margins;
  terminal::TerminalDisplay display(t.m, sink, caps);
  testing::LeastStream least(t.m, t.display->shown, margins);
  t.m.displays.push_back(&display);
  t.m.displays.push_back(&least);
  // A stamp: the renderer's output is written, and the least stream takes the screen as shown.
  t.m.waitUntilShown = [&]() -> uint64_t {
    display.flush(terminal::FlushReason::Stamp);
    least.stamp();
    return 0;
  };
  display.begin(t.m);
  dataFilePath = KOMBALT_DATA_FILE;
  RunSettings settings;
  settings.batch = true;
  Drawn d{runBenchmark(80, 24, settings), {}, {}};
  for (size_t k = 0; k + 1 < least.stamps.size(); k += 2) {
    d.least.push_back(least.bytesBetween(k, k + 1));
    size_t written = 0;  // a step that changes nothing writes nothing
    for (size_t i = least.stamps[k]; i < least.stamps[k + 1]; ++i)
      written += !least.steps[i].empty();
    d.steps.push_back(written);
  }
  t.m.displays.pop_back();
  t.m.displays.pop_back();
  return d;
}

class Drawing : public ::testing::TestWithParam<bool> {};

TEST_P(Drawing, EveryPartSendsAtMostItsScreensOneWriteAStep) {
  const Drawn d = drawRun(GetParam());
  ASSERT_TRUE(d.outcome.finished);
  ASSERT_EQ(d.least.size(), size_t(2 * kPartCount)) << "two stamps a timed run";
  size_t k = 0;
  for (const PartInfo& p : partTable())
    for (Method m : {Direct, Bios}) {
      const PartFigures& f = d.outcome.figures.run.parts[p.part][m];
      char line[160];
      snprintf(line, sizeof line,
               "%s %s: %llu bytes, least %zu, ratio %.3f; %llu writes, %zu steps", p.title,
               m == Direct ? "DIRECT" : "BIOS", (unsigned long long)f.bytes, d.least[k],
               double(f.bytes) / double(d.least[k]), (unsigned long long)f.writes, d.steps[k]);
      SCOPED_TRACE(line);
      EXPECT_LE(f.bytes, d.least[k]) << "no more than the least stream of the same screens";
      EXPECT_EQ(f.writes, d.steps[k]) << "one write a step";
      ++k;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Drawing, ::testing::Bool(), [](const auto& p) {
  return std::string(p.param ? "margins" : "noMargins");
});

}  // namespace
}  // namespace kombalt
