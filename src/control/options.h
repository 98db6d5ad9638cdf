// The command line: long options anywhere (--name VALUE or --name=VALUE, "--" ends them) and the
// method argument, the first argument that is no option, exactly as the original program read it.
#pragma once

#include <string>
#include <vector>

#include "bench/run_settings.h"
#include "platform/result.h"

namespace kombalt {

struct Options {
  bool help = false, version = false;
  bool batch = false, sync = false, noMargins = false;
  bool hasComment = false;
  std::string comment;  // UTF-8, as given
  int repeat = 1;
  bool hasRepeat = false;
  int minTimeMs = 0;  // --min-time: repetitions until they add up to this (0: --repeat holds)
  int settleMs = 0;   // --settle: nothing sent this long around each counted repetition
  bool hasJson = false;
  std::string json;  // a file name, or "-" for standard output
  bool hasTrace = false;
  std::string trace;  // --trace: where each write to the terminal is logged with its reason
  bool hasLabel = false;
  std::string label;  // the run's name in the JSON line, as given
  bool hasTrials = false;
  std::string trials;  // --trials: the survey's socket that says when each trial goes
  std::vector<std::string> arguments;               // the arguments that are no options, in order
  MethodSelection methods = MethodSelection::Both;  // what the first of them selects
};

// The methods a method argument selects: "/BIOS" or "/VRAM" after upper-casing, compared whole;
// anything else both.
MethodSelection methodsOf(const std::string& argument);

// The long option a method argument looks like when typed with one dash ("-batch": "--batch"),
// or "" where it is none.
std::string longOptionLike(const std::string& argument);

// The options, or one line naming the option or value at fault.
Result<Options> parseOptions(int argc, const char* const* argv);
// The usage text of --help, pointing at the README at `readme`.
std::string usageText(const std::string& readme = "README.md");

// A comment cut as the line editor would leave it: characters while it is under 40 bytes (so a
// double-byte character at the 40th byte makes 41), up to the first control byte.
std::string cutLikeTheEditor(const std::string& shiftJis);

}  // namespace kombalt
