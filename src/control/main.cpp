// kombalt: the benchmark on the emulated DOS/V PC whose screen is this terminal.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/driver.h"
#include "bench/part_screen.h"
#include "bench/part_table.h"
#include "bench/record_file.h"
#include "bench/timed_part.h"
#include "control/options.h"
#include "control/program.h"
#include "control/results_json.h"
#include "control/run_summary.h"
#include "platform/terminal_run.h"
#include "screen/outside_text.h"
#include "screen/shift_jis.h"
#include "version.h"

namespace {

using namespace kombalt;

Options gOptions;
bool gResultsPending = false;

// The method argument the run went without: anything but /BIOS and /VRAM measures both.
void warnOfTheMethodArgument() {
  static bool warned = false;
  if (warned || gOptions.arguments.empty()) return;
  warned = true;
  std::string upper = gOptions.arguments[0];
  for (char& c : upper) c = char(toupper(uint8_t(c)));
  if (upper == "/BIOS" || upper == "/VRAM") return;
  fprintf(stderr, "kombalt: '%s' is not /BIOS or /VRAM: both methods were measured\n",
          validUtf8(gOptions.arguments[0]).c_str());
}

// A run that ends by the abort path never comes back here: say why, and that no figures were
// written, once the terminal is restored (its own exit handler runs first).
void noResults() {
  if (!gResultsPending) return;
  gResultsPending = false;
  if (!abortReason().empty()) fprintf(stderr, "kombalt: %s\n", validUtf8(abortReason()).c_str());
  if (gOptions.hasJson)
    fprintf(stderr, "kombalt: the run did not finish; %s was not written\n",
            gOptions.json == "-" ? "no JSON" : gOptions.json.c_str());
  warnOfTheMethodArgument();
}

int afterTheRun(const platform::TerminalRun& run, const RunOutcome& outcome) {
  // The entry's -1 is the mode gate's refusal; on a terminal too small for any mode, say why.
  if (run.status == -1 && !isLargeEnough(run.size.columns, run.size.rows)) {
    fprintf(stderr, "%skombalt: terminal is %dx%d, needs at least %dx%d\n",
            isatty(STDERR_FILENO) ? "\r\n" : "", run.size.columns, run.size.rows, kMinColumns,
            kMinRows);
  }
  if (gOptions.sync && !run.terminal.synchronizedOutput)
    fprintf(stderr,
            "kombalt: --sync: this terminal has no synchronized output (mode 2026); "
            "the run went on without it\n");
  warnOfTheMethodArgument();
  if (!outcome.finished) return run.status & 0xFF;
  int status = run.status & 0xFF;
  if (gOptions.batch)
    for (const std::string& line : runSummary(outcome.figures))
      fprintf(stderr, "%s\n", line.c_str());
  if (!outcome.reportError.empty()) {
    fprintf(stderr, "kombalt: the report was not written: %s\n",
            validUtf8(outcome.reportError).c_str());
    // An unattended run was asked for its report: without it the run failed.
    if (gOptions.batch && gOptions.hasComment) status = 1;
  }
  if (!gOptions.hasJson) return status;
  const JsonContext context{KOMBALT_VERSION, gOptions.sync, gOptions.repeat, gOptions.hasLabel,
                            gOptions.label};
  std::string error;
  if (!appendJsonLine(gOptions.json, resultsJson(outcome.figures, context), error)) {
    fprintf(stderr, "kombalt: the results could not be written: %s\n", error.c_str());
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = parseOptions(argc, argv);
  if (!parsed.ok) {
    fprintf(stderr, "kombalt: %s\nTry 'kombalt --help' for more information.\n",
            parsed.error.c_str());
    return 2;
  }
  gOptions = parsed.options;
  if (gOptions.help) {
    fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (gOptions.version) {
    // Also where the test text is looked for, so that an installation can be seen to be whole.
    const std::string data = buildDataFilePath(executablePath());
    printf("kombalt %s\nLicense: MIT\ntest text: %s (%s)\n", KOMBALT_VERSION, data.c_str(),
           testTextState(data).c_str());
    return 0;
  }
  // A results file that cannot be written is found now, not after minutes of repetitions.
  if (gOptions.hasJson && gOptions.json != "-") {
    const std::string problem = appendProblem(gOptions.json);
    if (!problem.empty()) {
      fprintf(stderr, "kombalt: --json: %s: %s\n", validUtf8(gOptions.json).c_str(),
              problem.c_str());
      return 1;
    }
  }
  RunSettings settings;
  settings.batch = gOptions.batch;
  settings.repeat = gOptions.repeat;
  settings.hasComment = gOptions.hasComment;
  settings.comment = cutLikeTheEditor(shiftJisFromUtf8(gOptions.comment));
  // The program sees its name and the arguments that are no options, as the original did.
  // (a copy: the method argument is upper-cased in place)
  std::vector<std::string> arguments = gOptions.arguments;
  std::vector<char*> args{argv[0]};
  for (std::string& a : arguments) args.push_back(a.data());
  args.push_back(nullptr);
  gResultsPending = true;
  std::atexit(noResults);
  RunOutcome outcome;
  const platform::TerminalRun run = platform::runOnTerminal(
      [&](int n, char** v) { return programMain(n, v, settings, outcome); }, int(args.size()) - 1,
      args.data(), platform::TerminalOptions{gOptions.sync});
  if (!run.started) {
    gResultsPending = false;
    fprintf(stderr, "kombalt: %s\n", run.error.c_str());
    return 1;
  }
  if (!outcome.finished) noResults();
  gResultsPending = false;
  return afterTheRun(run, outcome);
}
