// The run's settings. Which methods run, where the test text lives and the title of every test
// screen are the program's globals, set by program control before the run; the options of an
// unattended or repeated run come with the run as one value.
#pragma once

#include <cstdint>
#include <string>

#include "run_limits.h"

namespace kombalt {

struct TrialChannel;

enum class MethodSelection : int16_t { VramOnly = 0, BiosOnly = 1, Both = 2 };

extern MethodSelection methodSelection;
// The directory of the running executable followed by "KOMBALT.$$$"; any length.
extern std::string dataFilePath;
extern const char* const titleText;

// The most repetitions of a timed part a run takes, and the fewest --min-time takes (the fewest
// whose median has a 95 % interval from its samples alone); the largest --min-time and --settle.
constexpr int kMaxRepeat = KOMBALT_MAX_REPEAT;
constexpr int kMinTimeRepetitions = KOMBALT_MIN_TIME_REPETITIONS;
constexpr int kMaxMinTimeMs = KOMBALT_MAX_MIN_TIME_MS;
constexpr int kMaxSettleMs = KOMBALT_MAX_SETTLE_MS;

// As it stands the run is the interactive one, of both methods.
// How the screens are drawn, in the record: a renderer that draws them otherwise is a new number.
constexpr int kDrawing = 2;

struct RunSettings {
  MethodSelection methods = MethodSelection::Both;  // from the method argument
  bool batch = false;  // no key needed: YES at the prompt, no pauses, no wait at the box
  int repeat = 1;      // each timed part this many times after a warm-up (1: once), 1 to kMaxRepeat
  int settleMs = 0;    // nothing sent this long around each counted repetition (0: off)
  int minTimeMs = 0;   // repeat until the repetitions add up to this (0: `repeat` holds)
  bool hasComment = false;  // a comment was given on the command line
  std::string comment;      // that comment, Shift-JIS, at most 41 bytes
  // A survey's interleaved trials instead of the run: the channel that says when each one goes.
  TrialChannel* trials = nullptr;
};

}  // namespace kombalt
