// The program's end of a survey's interleaved trials: a Unix stream socket the survey listens on,
// one line a message each way. The survey says which parts a pass takes and when each trial
// starts; the program says when a part's start screen is drawn and what each trial took. Nothing
// is drawn between a trial's end and the survey's next word, so that the survey can wait until
// the window is quiet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "platform/result.h"

namespace kombalt {

struct TrialChannel {
  int fd = -1;
  std::string received;  // what came after the last whole line
  bool ended = false;    // the survey closed its end, or said something that is no command
  bool quit = false;     // the survey ended the trials ("quit")
  // The cycles the survey took whole: an interrupted survey says "quit N", and the samples of a
  // later cycle, the one it cut short, are no part of the record. -1: every cycle.
  int wholeCycles = -1;
  int taken[kMaxParts][2] = {};  // the trials of each part and method so far, for its counter
  std::string version;           // the program's, said in the first line
};

// Connected to the survey's socket at `path`; the reason where it cannot be reached.
Result<TrialChannel> connectTrials(const std::string& path);
void closeTrials(TrialChannel& c);

// One line to the survey (its line feed added); a failed write ends the channel.
void sendTrial(TrialChannel& c, const std::string& line);
// The survey's next line, waited for; empty once the channel has ended.
std::string receiveTrial(TrialChannel& c);

// What the survey says a part and method does next: a trial of a cycle (0: the warm-up, not
// counted), its start screen again for the trial once more, or on to what comes next. "quit"
// ends the trials wherever it comes: every part and method after it is Next at once.
struct Turn {
  enum Kind { Go, Again, Next } kind;
  int cycle;
};
// Whether the line ends the trials: "quit", or "quit N" with the cycles taken whole (set in `c`).
bool takeQuit(TrialChannel& c, const std::string& line);
// The survey's word on the part and method whose start screen is drawn; Next once it ended.
Turn awaitTurn(TrialChannel& c);

// The parts a pass takes, in the survey's order ("pass paging full_scroll ..."), or none for the
// end of the trials: "quit" (which sets `quit`), or the channel's end.
std::vector<Part> awaitPass(TrialChannel& c);

}  // namespace kombalt
