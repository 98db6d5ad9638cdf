// Runs a program on the emulated PC whose screen is the controlling terminal: session, probes,
// machine, renderer and clocks set up; the terminal restored however the program ends.
#pragma once

namespace kombalt::platform {

using Program = int (*)(int argc, char** argv);

// Returns the program's result, or 1 when there is no terminal to run in. A program that ends
// with -1 on a screen whose mode is refused gets one more line on standard error naming the
// size found and the size needed.
int runOnTerminal(Program program, int argc, char** argv);

}  // namespace kombalt::platform
