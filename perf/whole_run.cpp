// The program's own ceiling: a whole run (both methods, every phase) with the pauses of the menu
// animation skipped, on the memory display, on a display that draws nothing (the engine alone:
// the floor under any renderer) and on the terminal renderer writing into a null sink. What a
// terminal reaches can only be lower; the rates here are what the program itself costs, and each
// timed part's median says how much of a terminal's time for it is the program's own. Usage:
// kombalt_whole_run [DATA_FILE]
//
// kombalt_whole_run --stream FILE [DATA_FILE] [--margins] [--wide] [--unsure] writes instead the
// renderer's bytes of one whole run on a clock whose every reading leaps (perf/leaping_clock.h),
// for a terminal with left/right margins, wide ambiguous glyphs or no answer to the width probe
// as asked: the same build sends the same bytes every time, so that two builds' streams compare
// byte for byte.
#include <cstdio>
#include <memory>
#include <string>

#include "bench/driver.h"
#include "bench/part_table.h"
#include "bench/run_settings.h"
#include "bench/timed_part.h"
#include "leaping_clock.h"
#include "no_display.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/memory_display.h"
#include "screen/screen_context.h"
#include "terminal/terminal_display.h"
#include "ui/menu.h"

namespace {

using namespace kombalt;

using perf::LeapingClock;

// Enter at the opening prompt; a key once the result box asks for one.
class RunKeys final : public platform::KeySource {
 public:
  explicit RunKeys(const platform::Machine& m) : m_(m) {}
  void pump(platform::KeyBuffer& buffer, uint32_t) override {
    if (buffer.size() > 0) return;
    const auto at = [&](int r, int c) { return char(m_.vram[size_t(r) * m_.columns + c]); };
    const int left = m_.columns / 2 - 21;
    if (!enterGiven_ && at(12, left + 2) == 'O') {  // "OK? YES NO "
      buffer.push({0x1C, 0x0D});
      enterGiven_ = true;
    } else if (enterGiven_ && at(17, left + 21) == '[' && at(17, left + 23) == ']') {
      buffer.push({0x2D, 'x'});
    }
  }

 private:
  const platform::Machine& m_;
  bool enterGiven_ = false;
};

class NullSink final : public terminal::OutputSink {
 public:
  size_t bytes = 0;
  FILE* copy = nullptr;  // where the bytes go too, if anywhere
  void write(std::string_view b) override {
    bytes += b.size();
    if (copy) fwrite(b.data(), 1, b.size(), copy);
  }
};

enum class Shown { Memory, Nothing, Renderer };

// Each timed part's median into this display, in µs, beside which a terminal's own median shows
// the program's headroom.
void reportParts(const RunFigures& f) {
  for (const PartInfo& p : partTable())
    printf("%-22s %-20s DIRECT %8.1f µs  BIOS %8.1f µs\n", "", p.title,
           double(partMedian(f.run, p.part, Direct)), double(partMedian(f.run, p.part, Bios)));
}

void report(const char* display, const RunFigures& f, size_t bytes) {
  printf("%-22s chars/s  DIRECT %10llu  BIOS %10llu\n", display,
         (unsigned long long)f.result.charRate[Direct],
         (unsigned long long)f.result.charRate[Bios]);
  printf("%-22s lines/s  DIRECT %10llu  BIOS %10llu\n", "",
         (unsigned long long)f.result.lineRate[Direct],
         (unsigned long long)f.result.lineRate[Bios]);
  printf("%-22s Paging %u + %u characters, scroll %u + %u lines", "", f.run.charCount[Direct],
         f.run.charCount[Bios], f.run.lineCount[Direct], f.run.lineCount[Bios]);
  if (bytes) printf(", %zu bytes to the terminal", bytes);
  printf("\n");
  reportParts(f);
}

void run(Shown shown, FILE* stream = nullptr, terminal::TerminalCaps caps = {}) {
  const bool renderer = shown == Shown::Renderer;
  platform::Machine m;
  platform::powerOn(m, platform::MachineConfig{});
  platform::MemoryDisplay memory(m);
  perf::NoDisplay nothing;  // the engine alone
  NullSink sink;
  sink.copy = stream;
  terminal::TerminalDisplay terminal(m, sink, caps);
  LeapingClock leaping;
  perf::FixedClock fixed;
  platform::Clock& clock = stream ? static_cast<platform::Clock&>(fixed) : leaping;
  RunKeys keys(m);
  platform::ObservableExit exit;
  m.displays.push_back(renderer                  ? static_cast<platform::Display*>(&terminal)
                       : shown == Shown::Nothing ? static_cast<platform::Display*>(&nothing)
                                                 : &memory);
  m.keySource = &keys;
  m.clock = &clock;
  m.processExit = &exit;
  platform::setCurrentMachine(&m);
  screenContext = ScreenContext{};
  screenInit();
  if (renderer) terminal.begin(m);
  // A stamp writes what was drawn before it, as on a terminal.
  if (renderer)
    m.waitUntilShown = [&terminal]() -> uint64_t {
      terminal.flush(kombalt::terminal::FlushReason::Stamp);
      return 0;
    };
  const RunOutcome o = runBenchmark(80, 24, RunSettings{});
  if (stream) terminal.flush(kombalt::terminal::FlushReason::Stamp);
  const char* name = renderer                  ? "renderer, null sink"
                     : shown == Shown::Nothing ? "nothing drawn"
                                               : "memory display";
  if (!stream) report(name, o.figures, sink.bytes);
  platform::setCurrentMachine(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  kombalt::setAbortHandler([](int16_t) { throw kombalt::platform::ExitCalled{0}; });
  if (argc > 2 && std::string(argv[1]) == "--stream") {
    FILE* out = fopen(argv[2], "wb");
    if (!out) {
      perror(argv[2]);
      return 1;
    }
    kombalt::dataFilePath = "KOMBALT.$$$";
    kombalt::terminal::TerminalCaps caps;
    for (int i = 3; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--margins")
        caps.leftRightMargins = true;
      else if (a == "--wide")
        caps.wideAmbiguous = true;
      else if (a == "--unsure")
        caps.ambiguousUnsure = true;
      else
        kombalt::dataFilePath = a;
    }
    run(Shown::Renderer, out, caps);
    return fclose(out) == 0 ? 0 : 1;
  }
  kombalt::dataFilePath = argc > 1 ? argv[1] : "KOMBALT.$$$";
  printf("A whole run, 80 x 25, pauses skipped (%s)\n", kombalt::dataFilePath.c_str());
  run(Shown::Memory);
  run(Shown::Nothing);
  run(Shown::Renderer);
  return 0;
}
