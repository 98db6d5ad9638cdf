// A lean byte stream of the benchmark's screens, written to the terminal it runs in, to set the
// program's figures beside: every timed part of both methods, its screens made by the engine
// itself (a whole unattended run on the memory display) and sent step by step with the fewest
// bytes the row rule allows (tests/support/least_stream: a row the terminal shows costs nothing,
// a changed row goes in runs of its changed cells, split where a cursor move is cheaper than the
// cells between, scroll regions where the program
// scrolls), one write a step, timed between two answers to the status request as the program's
// stamps are. Each part starts from its own start screen, painted outside the timing, as every
// counted repetition of kombalt --repeat 2 or more does.
// Usage, in an 80 x 25 terminal: kombalt_lean_stream [DATA_FILE] [REPEAT] [--margins] [--engine]
// (--margins: for a terminal with left/right margins, whose side-by-side panes scroll natively)
// Prints one JSON line a part and method: its name, steps, bytes and samples in µs.
//
// With --engine the engine runs again between the writes, as in kombalt --batch --repeat REPEAT:
// each of its steps writes that step's bytes, made before, as a renderer that cost nothing would.
// In the null terminal its CPU a step is the least the program could cost with any renderer.
// The screens between the timed parts are not drawn: this mode is for the null terminal only.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/driver.h"
#include "bench/part_table.h"
#include "bench/run_settings.h"
#include "leaping_clock.h"
#include "no_display.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/memory_display.h"
#include "screen/screen_context.h"
#include "support/least_stream.h"
#include "ui/menu.h"

namespace {

using namespace kombalt;

// The screens of one timed run: the start screen's bytes, then one string a step.
struct Recorded {
  std::string name, start;
  std::vector<std::string> steps;
};

using perf::LeapingClock;

// A whole run's least stream: every step's bytes and the step count at every stamp.
struct Recording {
  std::vector<Recorded> runs;
  std::vector<std::string> steps;
  std::vector<size_t> stamps;
};

// A part and method's stamps: the warm-up's two, each repetition's two.
int stampsPerPart(int repeat) {
  return 2 + 2 * repeat;
}

// kombalt --batch --repeat `repeat` on the machine, its displays and stamps set, on a clock whose
// every reading leaps.
void runUnattended(platform::Machine& m, int repeat) {
  LeapingClock clock;
  platform::ObservableExit exit;
  m.clock = &clock;
  m.processExit = &exit;
  platform::setCurrentMachine(&m);
  screenContext = ScreenContext{};
  screenInit();
  RunSettings settings;
  settings.batch = true;
  settings.repeat = repeat;
  runBenchmark(80, 24, settings);
  platform::setCurrentMachine(nullptr);
  m.clock = nullptr;
  m.processExit = nullptr;
}

Recording record(bool margins, int repeat) {
  platform::Machine m;
  platform::powerOn(m, platform::MachineConfig{});
  platform::MemoryDisplay memory(m);
  testing::LeastStream least(m, memory.shown, margins);
  m.displays = {&memory, &least};
  // Two repetitions or more after the warm-up: the second starts from the part's start screen
  // drawn again, as every counted repetition of a repeated run does.
  const size_t perPart = size_t(stampsPerPart(repeat));
  std::vector<std::string> starts;
  m.waitUntilShown = [&]() -> uint64_t {
    least.stamp();
    if (least.stamps.size() % perPart == perPart - 1) starts.push_back(least.screenBytes(m));
    return 0;
  };
  runUnattended(m, repeat);
  Recording recording{{}, least.steps, least.stamps};
  std::vector<Recorded>& runs = recording.runs;
  size_t k = 0;
  for (const PartInfo& p : partTable())
    for (const char* method : {"direct", "bios"}) {
      const size_t last = perPart * k + perPart - 1;
      if (last >= least.stamps.size()) break;
      Recorded r{std::string(p.jsonName) + " " + method, starts[k], {}};
      for (size_t i = least.stamps[last - 1]; i < least.stamps[last]; ++i)
        if (!least.steps[i].empty()) r.steps.push_back(least.steps[i]);
      runs.push_back(r);
      ++k;
    }
  return recording;
}

int gTty = -1;

void writeAll(const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    const ssize_t n = write(gTty, s.data() + at, s.size() - at);
    if (n <= 0) return;
    at += size_t(n);
  }
}

// Waits for the answer to CSI 5 n: the terminal has parsed everything before it.
void barrier() {
  writeAll("\x1b[5n");
  std::string seen;
  while (seen.find("\x1b[0n") == std::string::npos) {
    pollfd p{gTty, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return;
    char buf[256];
    const ssize_t n = read(gTty, buf, sizeof buf);
    if (n > 0) seen.append(buf, size_t(n));
  }
}

void time(const Recorded& r, int repeat) {
  size_t bytes = 0;
  for (const std::string& s : r.steps) bytes += s.size();
  std::string samples;
  for (int k = 0; k < repeat; ++k) {
    writeAll(r.start);
    barrier();
    const uint64_t start = platform::steadyMicros();
    for (const std::string& s : r.steps) writeAll(s);
    barrier();
    if (k) samples += ',';
    samples += std::to_string(platform::steadyMicros() - start);
  }
  fprintf(stderr, "{\"part\":\"%s\",\"steps\":%zu,\"bytes\":%zu,\"samples_us\":[%s]}\n",
          r.name.c_str(), r.steps.size(), bytes, samples.c_str());
}

// The engine's display for --engine: it draws nothing, and each step writes the step's bytes.
class ReplayDisplay final : public perf::NoDisplay {
 public:
  explicit ReplayDisplay(const std::vector<std::string>& steps) : steps_(steps) {}
  void endStep(const platform::Machine&) override {
    if (next_ < steps_.size()) writeAll(steps_[next_]);
    ++next_;
  }
  size_t stepsDone() const { return next_; }

 private:
  const std::vector<std::string>& steps_;
  size_t next_ = 0;
};

// The run made again with the recorded bytes for its steps, each timed stretch between two
// answers to the status request; false if its steps were not the recording's.
bool timeWithEngine(const Recording& rec, int repeat) {
  platform::Machine m;
  platform::powerOn(m, platform::MachineConfig{});
  ReplayDisplay replay(rec.steps);
  m.displays = {&replay};
  std::vector<uint64_t> at;  // every stamp's time
  m.waitUntilShown = [&]() -> uint64_t {
    barrier();
    at.push_back(platform::steadyMicros());
    return 0;
  };
  runUnattended(m, repeat);
  if (replay.stepsDone() != rec.steps.size() || at.size() != rec.stamps.size()) return false;
  const size_t per = size_t(stampsPerPart(repeat));
  for (size_t k = 0; k < rec.runs.size(); ++k) {
    size_t steps = 0, bytes = 0;
    std::string samples;
    for (int i = 0; i < repeat; ++i) {
      const size_t from = per * k + 2 + 2 * size_t(i);
      if (i) samples += ',';
      samples += std::to_string(at[from + 1] - at[from]);
      if (i) continue;
      for (size_t s = rec.stamps[from]; s < rec.stamps[from + 1]; ++s) {
        bytes += rec.steps[s].size();
        steps += rec.steps[s].empty() ? 0 : 1;
      }
    }
    fprintf(stderr, "{\"part\":\"%s\",\"steps\":%zu,\"bytes\":%zu,\"samples_us\":[%s]}\n",
            rec.runs[k].name.c_str(), steps, bytes, samples.c_str());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  dataFilePath = argc > 1 ? argv[1] : "KOMBALT.$$$";
  const int repeat = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
  bool margins = false, engine = false;
  for (int i = 3; i < argc; ++i) {
    margins = margins || std::string(argv[i]) == "--margins";
    engine = engine || std::string(argv[i]) == "--engine";
  }
  setAbortHandler([](int16_t) { exit(1); });
  const Recording recording = record(margins, engine ? repeat : 2);
  const std::vector<Recorded>& runs = recording.runs;
  if (runs.size() != 2 * kPartCount) {
    fprintf(stderr, "kombalt_lean_stream: the run did not finish (is %s there?)\n",
            dataFilePath.c_str());
    return 1;
  }
  gTty = open("/dev/tty", O_RDWR);
  termios saved{}, raw{};
  tcgetattr(gTty, &saved);
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(gTty, TCSANOW, &raw);
  writeAll(margins ? "\x1b[?69h\x1b[0m\x1b[2J\x1b[?25l" : "\x1b[0m\x1b[2J\x1b[?25l");
  bool ok = true;
  if (engine)
    ok = timeWithEngine(recording, repeat);
  else
    for (const Recorded& r : runs) time(r, repeat);
  writeAll("\x1b[0m\x1b[r\x1b[2J\x1b[H\x1b[?25h");
  if (margins) writeAll("\x1b[?69l");
  tcsetattr(gTty, TCSANOW, &saved);
  if (!ok) fprintf(stderr, "kombalt_lean_stream: the run again did not make the recorded steps\n");
  return ok ? 0 : 1;
}
