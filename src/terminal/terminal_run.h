// Runs a program on the emulated PC whose screen is the controlling terminal: session, probes,
// machine, renderer and clocks set up; the terminal restored however the program ends.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/terminal_facts.h"
#include "terminal/terminal_session.h"

namespace kombalt::terminal {

// The program run on the terminal, which returns its status; a callable, so that the caller
// can hand it its settings and take what it hands back.
using Program = std::function<int()>;

struct TerminalOptions {
  bool synchronize = false;  // wrap each call's output in synchronized output, where there is one
  FILE* trace = nullptr;     // where each write is logged with its reason; nullptr: nowhere
  bool noMargins = false;    // windows repainted where left/right margins would scroll them
};

struct TerminalRun {
  bool started = false;  // false: there was no terminal to run in (see `error`)
  std::string error;
  int status = 1;          // the program's result
  TerminalSize size;       // the terminal's size at start
  TerminalFacts terminal;  // what the session learnt of the terminal
};

// Returns once the program has ended and the terminal is restored.
TerminalRun runOnTerminal(const Program& program, TerminalOptions options = {});

}  // namespace kombalt::terminal
