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

}  // namespace kombalt
