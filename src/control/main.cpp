// kombalt: the benchmark on the emulated DOS/V PC whose screen is this terminal.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/driver.h"
#include "bench/part_screen.h"
#include "bench/part_table.h"
#include "bench/record_file.h"
#include "bench/report.h"
#include "bench/timed_part.h"
#include "bench/trial_channel.h"
#include "control/options.h"
#include "control/program.h"
#include "control/results_json.h"
#include "control/run_summary.h"
#include "platform/fresh_file.h"
#include "platform/outside_text.h"
#include "platform/process.h"
#include "screen/shift_jis.h"
#include "terminal/terminal_run.h"
#include "version.h"

namespace {

using namespace kombalt;

Options gOptions;
bool gResultsPending = false;

// The README beside this installation (PREFIX/share/doc/kombalt, the program being in
// PREFIX/lib/kombalt), else the source tree's for a program run from its build.
std::string readmePath() {
  const std::string exe = executablePath();
  const std::string dir = exe.substr(0, exe.find_last_of('/') + 1);
  const std::string installed = dir + "../../share/doc/kombalt/README.md";
  if (!dir.empty() && access(installed.c_str(), R_OK) == 0) {
    char resolved[4096];
    if (realpath(installed.c_str(), resolved)) return resolved;
  }
  return access(KOMBALT_SOURCE_README, R_OK) == 0 ? KOMBALT_SOURCE_README : "README.md";
}

// One line on standard error. Every message may hold text from outside (arguments, paths, the
// terminal's answers): it goes out as valid UTF-8 without control characters.
void say(const std::string& message) {
  fprintf(stderr, "kombalt: %s\n", validUtf8(message).c_str());
}

// The method argument the run went without: anything but /BIOS and /VRAM measures both methods.
void warnOfTheMethodArgument() {
  static bool warned = false;
  if (warned || gOptions.arguments.empty() || gOptions.methods != MethodSelection::Both) return;
  warned = true;
  const std::string meant = longOptionLike(gOptions.arguments[0]);
  say("'" + gOptions.arguments[0] + "' is not /BIOS or /VRAM: both methods were measured" +
      (meant.empty() ? "" : "; did you mean " + meant + "?"));
}

// A run that ends by the abort path never comes back here: say why, and that no figures were
// written, once the terminal is restored (its own exit handler runs first).
void noResults() {
  if (!gResultsPending) return;
  gResultsPending = false;
  if (!abortReason().empty()) say(abortReason());
  if (gOptions.hasJson)
    say("the run did not finish; " + (gOptions.json == "-" ? "no JSON" : gOptions.json) +
        " was not written");
}

int afterTheRun(const terminal::TerminalRun& run, const RunOutcome& outcome) {
  // The entry's -1 is the mode gate's refusal; on a terminal too small for any mode, say why.
  if (run.status == -1 && !isLargeEnough(run.size.columns, run.size.rows)) {
    fprintf(stderr, "%skombalt: terminal is %dx%d, needs at least %dx%d\n",
            isatty(STDERR_FILENO) ? "\r\n" : "", run.size.columns, run.size.rows, kMinColumns,
            kMinRows);
  }
  if (gOptions.sync && !run.terminal.synchronizedOutput)
    say("--sync: this terminal has no synchronized output (mode 2026); the run went on without "
        "it");
  if (!outcome.finished) return run.status & 0xFF;
  warnOfTheMethodArgument();
  int status = run.status & 0xFF;
  if (gOptions.batch || gOptions.hasTrials)
    for (const std::string& line : runSummary(outcome.figures))
      fprintf(stderr, "%s\n", validUtf8(line).c_str());
  if (!outcome.reportError.empty()) {
    say("the report was not written: " + outcome.reportError);
    // An unattended run was asked for its report: without it the run failed.
    if (gOptions.batch && gOptions.hasComment) status = 1;
  }
  if (!gOptions.hasJson) return status;
  JsonContext context{KOMBALT_VERSION, gOptions.sync, gOptions.repeat, gOptions.hasLabel,
                      gOptions.label};
  context.settleMs = gOptions.settleMs;
  context.minTimeMs = gOptions.minTimeMs;
  context.trials = gOptions.hasTrials;
  if (const Result<> written = appendJsonLine(gOptions.json, resultsJson(outcome.figures, context));
      !written) {
    say("the results could not be written: " + written.reason());
    return 1;
  }
  return status;
}

// The trace's first line: an existing file is written over only when its first line is this,
// whole, of some version.
constexpr FileHeader kTraceHeader{"# kombalt trace",
                                  ": a line a write to the terminal: its time in us since the "
                                  "terminal was set up, its bytes, why it went"};

// The trace file, written afresh, a line at a time so that a run ended by a signal keeps it.
// It is never a file the user keeps something in, nor one this run reads or writes otherwise,
// nor a terminal: the screen is the benchmark's.
Result<FILE*> openTrace(const std::string& path, bool& created) {
  const Result<FreshFile> fresh = openFresh(path, kTraceHeader, "an earlier trace");
  if (!fresh) return failure(fresh.reason());
  const int fd = fresh.value().fd;
  created = fresh.value().created;
  const std::string exe = executablePath();
  const char* other = namesOpenFile(buildDataFilePath(exe), fd)              ? "the test text"
                      : gOptions.hasJson && namesOpenFile(gOptions.json, fd) ? "the --json file"
                      : namesOpenFile(kReportFile, fd)                       ? "the report file"
                                                                             : nullptr;
  FILE* f = other ? nullptr : fdopen(fd, "w");
  if (!f) {
    close(fd);
    if (created) unlink(path.c_str());
    return failure(other
                       ? std::string("this run's ") + other + ": the trace needs a file of its own"
                       : std::string(strerror(errno)));
  }
  setvbuf(f, nullptr, _IOLBF, 0);
  fputs(headerLine(kTraceHeader, KOMBALT_VERSION).c_str(), f);
  return f;
}

// The trace closed; false, with the reason said, where any line of it could not be written.
bool closeTrace(FILE* trace) {
  const bool failed = ferror(trace) != 0;
  const int savedErrno = errno;
  if (fclose(trace) != 0 || failed) {
    say("--trace: " + gOptions.trace + ": " + strerror(failed ? savedErrno : errno) +
        ": the trace is incomplete");
    return false;
  }
  return true;
}

// The program from its command line to its status.
int runProgram(int argc, char** argv) {
  const Result<Options> parsed = parseOptions(argc, argv);
  if (!parsed) {
    say(parsed.reason());
    fputs("Try 'kombalt --help' for more information.\n", stderr);
    return 2;
  }
  gOptions = parsed.value();
  if (gOptions.help) {
    fputs(usageText(readmePath()).c_str(), stdout);
    return 0;
  }
  if (gOptions.version) {
    // Also where the test text is looked for, so that an installation can be seen to be whole.
    const std::string data = buildDataFilePath(executablePath());
    printf("kombalt %s\nLicense: MIT\ntest text: %s (%s)\n", KOMBALT_VERSION,
           validUtf8(data).c_str(), validUtf8(testTextState(data)).c_str());
    return 0;
  }
  // A results file that cannot be written is found now, not after minutes of repetitions.
  if (gOptions.hasJson && gOptions.json != "-") {
    if (const Result<> appendable = checkAppendable(gOptions.json); !appendable) {
      say("--json: " + gOptions.json + ": " + appendable.reason());
      return 1;
    }
  }
  // A survey's channel is reached before the terminal is touched.
  TrialChannel trials;
  if (gOptions.hasTrials) {
    Result<TrialChannel> connected = connectTrials(gOptions.trials);
    if (!connected) {
      say("--trials: " + gOptions.trials + ": " + connected.reason());
      return 1;
    }
    trials = connected.value();
  }
  // The trace is opened before the run, so that a file that cannot be written stops nothing late.
  FILE* trace = nullptr;
  bool traceCreated = false;
  if (gOptions.hasTrace) {
    const Result<FILE*> opened = openTrace(gOptions.trace, traceCreated);
    if (!opened) {
      say("--trace: " + gOptions.trace + ": " + opened.reason());
      return 1;
    }
    trace = opened.value();
  }
  RunSettings settings;
  settings.methods = gOptions.methods;
  settings.batch = gOptions.batch || gOptions.hasTrials;
  settings.trials = gOptions.hasTrials ? &trials : nullptr;
  trials.version = KOMBALT_VERSION;
  settings.repeat = gOptions.repeat;
  settings.settleMs = gOptions.settleMs;
  settings.minTimeMs = gOptions.minTimeMs;
  settings.hasComment = gOptions.hasComment;
  settings.comment = cutLikeTheEditor(shiftJisFromUtf8(gOptions.comment));
  gResultsPending = true;
  std::atexit(noResults);
  RunOutcome outcome;
  const std::string startedAs = argc > 0 ? argv[0] : "";
  const terminal::TerminalRun run =
      terminal::runOnTerminal([&] { return programMain(startedAs, settings, outcome); },
                              terminal::TerminalOptions{gOptions.sync, trace, gOptions.noMargins});
  const bool traced = !trace || closeTrace(trace);
  if (!run.started) {
    gResultsPending = false;
    if (traceCreated) unlink(gOptions.trace.c_str());  // nothing was traced
    say(run.error);
    return 1;
  }
  if (!outcome.finished) noResults();
  gResultsPending = false;
  const int status = afterTheRun(run, outcome);
  return traced || status != 0 ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
  kombalt::platform::endProcess(runProgram(argc, argv));
}
