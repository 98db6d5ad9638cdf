// The instructions each timed repetition costs the program, counted by callgrind: an unattended
// run (--repeat 3) on the renderer into a null sink, whose every stamp dumps callgrind's counts
// since the last one, so each timed stretch's instructions stand in a file of their own.
// Meant for valgrind; perf/step_cost.py runs it and prints the instructions a step.
// With --engine the machine has a display that takes every request and does nothing: what the
// emulated PC and the program cost without any renderer, the floor of every step.
// Usage: valgrind --tool=callgrind --collect-atstart=yes kombalt_step_cost DATA_FILE
//        [--margins | --engine]
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/driver.h"
#include "bench/part_table.h"
#include "bench/run_settings.h"
#include "leaping_clock.h"
#include "no_display.h"
#include "platform/machine.h"
#include "screen/screen_context.h"
#include "terminal/terminal_display.h"
#include "ui/menu.h"

namespace {

using namespace kombalt;

class NullSink final : public terminal::OutputSink {
 public:
  unsigned long long writes = 0;
  void write(std::string_view) override { ++writes; }
};

// Every request taken and none shown; a step still counts as one write.
class CountingNoDisplay final : public perf::NoDisplay {
 public:
  explicit CountingNoDisplay(NullSink& sink) : sink_(sink) {}
  void endStep(const platform::Machine&) override { ++sink_.writes; }

 private:
  NullSink& sink_;
};

}  // namespace

int main(int argc, char** argv) {
  dataFilePath = argc > 1 ? argv[1] : "KOMBALT.$$$";
  const std::string mode = argc > 2 ? argv[2] : "";
  const bool margins = mode == "--margins", engineOnly = mode == "--engine";
  setAbortHandler([](int16_t) { throw platform::ExitCalled{0}; });
  platform::Machine m;
  platform::powerOn(m, platform::MachineConfig{});
  NullSink sink;
  terminal::TerminalCaps caps;
  caps.leftRightMargins = margins;
  terminal::TerminalDisplay terminal(m, sink, caps);
  CountingNoDisplay none(sink);
  perf::LeapingClock clock;
  platform::ObservableExit exit;
  m.displays.push_back(engineOnly ? static_cast<platform::Display*>(&none) : &terminal);
  m.clock = &clock;
  m.processExit = &exit;
  platform::setCurrentMachine(&m);
  screenContext = ScreenContext{};
  screenInit();
  if (!engineOnly) terminal.begin(m);
  // With a stamp number (KOMBALT_FOCUS), counts are collected from that stamp to the next only
  // (valgrind --collect-atstart=no), for callgrind_annotate's function profile of one stretch.
  const char* focus = getenv("KOMBALT_FOCUS");
  const int focused = focus ? atoi(focus) : 0;
  int stamps = 0;
  m.waitUntilShown = [&]() -> uint64_t {
    if (!engineOnly) terminal.flush(kombalt::terminal::FlushReason::Stamp);
    ++stamps;
    if (focused && (stamps == focused || stamps == focused + 1)) CALLGRIND_TOGGLE_COLLECT;
    if (focused) return 0;
    const std::string name = "stamp " + std::to_string(stamps);
    CALLGRIND_DUMP_STATS_AT(name.c_str());
    printf("stamp %d %llu\n", stamps, sink.writes);  // a step is one write
    return 0;
  };
  RunSettings settings;
  settings.batch = true;
  settings.repeat = 3;
  runBenchmark(80, 24, settings);
  // The parts and methods in the order they ran, for the script.
  for (const PartInfo& p : partTable())
    for (const char* method : {"direct", "bios"}) printf("part %s %s\n", p.jsonName, method);
  platform::setCurrentMachine(nullptr);
  return 0;
}
