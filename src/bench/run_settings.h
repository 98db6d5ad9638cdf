// The run's settings: which methods run, where the test text lives and the title of every test
// screen. Program control sets them from the command line before the run; the engine reads them.
#pragma once

#include <cstdint>
#include <string>

namespace kombalt {

enum class MethodSelection : int16_t { VramOnly = 0, BiosOnly = 1, Both = 2 };

extern MethodSelection methodSelection;
// The directory of the running executable followed by "KOMBALT.$$$"; any length.
extern std::string dataFilePath;
extern const char* const titleText;

// Set by the long options; as they stand here the run is the interactive one.
extern bool batchRun;            // no key needed: YES at the prompt, no pauses, no wait at the box
extern int repeatCount;          // each timed part this many times after a warm-up (1: once)
extern bool presetComment;       // the comment below starts with a text given on the command line
extern std::string commentText;  // Shift-JIS, at most 41 bytes

}  // namespace kombalt
