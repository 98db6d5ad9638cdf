// The program entry: screen set-up, where the test text lives, the method option and the video
// mode gate. Returns the exit status: 0, or -1 (status 255) for an unsupported mode.
#pragma once

#include <cstdint>
#include <string>

#include "bench/driver.h"
#include "bench/run_settings.h"

namespace kombalt {

// `exePath` is the running executable's own path; a bare name reads from the current directory.
std::string buildDataFilePath(const std::string& exePath);
// The path of the running executable, or an empty string where the system does not tell it.
std::string executablePath();
// "present", "missing", or "cannot be read: " and why, for the test text at `path`.
std::string testTextState(const std::string& path);
bool isSupportedVideoMode(int16_t mode);
// The smallest terminal that gives a supported mode.
constexpr int kMinColumns = 80, kMinRows = 24;
inline bool isLargeEnough(int columns, int rows) {
  return columns >= kMinColumns && rows >= kMinRows;
}

// The run with these settings, which set `methodSelection` for the engine; `startedAs` is the
// program's name as it was started, where the test text is looked for when the system does not
// tell the executable's path. `outcome` receives what happened (nothing when it ends by the abort
// path, which ends the process).
int programMain(const std::string& startedAs, const RunSettings& settings, RunOutcome& outcome);

// The exit status of an unattended run that did not finish.
constexpr int kExitNotFinished = 3;
// The one way out of a run cut short: the abort menu unless skipMenu, the palette put back, the
// abort screen, and the process ended: status 0, or 3 in an unattended run, which had to finish.
[[noreturn]] void abortRun(int16_t skipMenu);
// The abort screen with one more line under the message, saying why; ends with `status`.
[[noreturn]] void abortRunWithReason(const std::string& reason, int16_t status);
// Why the run ended by the abort path, for standard error once the terminal is restored; empty
// where it was an interactive user's own key.
const std::string& abortReason();
// The abort path's state as a process starts with it: an interactive run, no reason yet. The
// entry sets it for its run; a process that calls the abort path without the entry starts here.
void resetAbortPath();
// The boxes of the result area at the top left, the credit line, the cursor on row 17; below
// them in an unattended run the scroll parts' rates, then a report that could not be written.
void showFinalScreen(const RunOutcome& outcome, const RunSettings& settings);

}  // namespace kombalt
