#include "terminal/terminal_run.h"

#include <cstdlib>

#include "platform/machine.h"
#include "platform/outside_text.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_restore.h"

namespace kombalt::terminal {

namespace {

std::string environment(const char* name) {
  const char* value = getenv(name);
  // An unset variable reads the same as an empty one; a null pointer must not reach std::string.
  return value ? value : "";
}

// What the session learnt; the environment's and the terminal's strings are outside input,
// cleaned here as they come in.
TerminalFacts describe(const TerminalSize& size, const TerminalCaps& caps,
                       const TerminalSession& session) {
  const TerminalIdentity& id = session.identity();
  TerminalFacts t;
  t.present = true;
  t.rows = size.rows;
  t.columns = size.columns;
  const std::string term = environment("TERM");
  t.term = validUtf8(term);
  t.termProgram = validUtf8(environment("TERM_PROGRAM"));
  // Inside a multiplexer the answers are the multiplexer's, not the terminal's that shows it.
  if (!environment("TMUX").empty() || t.termProgram == "tmux" || term.rfind("tmux", 0) == 0)
    t.multiplexer = "tmux";
  else if (!environment("STY").empty() || term.rfind("screen", 0) == 0)
    t.multiplexer = "screen";
  t.version = validUtf8(id.version);
  t.secondaryAttributes = validUtf8(id.secondaryAttributes);
  t.probeAnswered = session.probeAnswered();
  t.leftRightMargins = caps.leftRightMargins;
  t.wideAmbiguous = caps.wideAmbiguous;
  // Stays false unless a cursor report came back during the probe.
  t.widthKnown = !caps.ambiguousUnsure;
  t.synchronizedOutput = caps.synchronizedOutput;
  t.synchronizedUsed = caps.synchronize && caps.synchronizedOutput;
  t.barrier = session.barrier();
  t.roundTripMicros = session.roundTripMicros();
  return t;
}

}  // namespace

TerminalRun runOnTerminal(const Program& program, TerminalOptions options) {
  TerminalRun run;
  TerminalSession session;
  if (const Result<> opened = session.open(); !opened) {
    run.error = opened.reason();
    return run;
  }
  run.started = true;
  run.size = session.size();
  session.enterRaw();
  TerminalCaps caps = session.probe();
  caps.synchronize = options.synchronize;
  // What it draws with: without margins where they were refused (the facts keep what it has).
  TerminalCaps drawing = caps;
  drawing.leftRightMargins = caps.leftRightMargins && !options.noMargins;
  setRestoreModes(TerminalDisplay::restoreModes(drawing));

  platform::Machine machine;
  platform::powerOn(machine, configForTerminal(run.size));
  TerminalDisplay display(machine, session, drawing);
  display.setTerminalSize(run.size.rows, run.size.columns);
  display.setTrace(options.trace);
  platform::SystemClock clock;
  platform::RealExit exit;
  machine.displays.push_back(&display);
  machine.keySource = &session;
  machine.clock = &clock;
  machine.processExit = &exit;
  machine.waitUntilShown = [&session] { return session.waitUntilShown(); };
  machine.terminal = describe(run.size, caps, session);
  machine.terminal.marginsRefused = options.noMargins;
  session.attach(&machine, &display);
  platform::setCurrentMachine(&machine);
  display.begin(machine);

  run.status = program();
  session.restore();
  run.terminal = machine.terminal;
  platform::setCurrentMachine(nullptr);
  return run;
}

}  // namespace kombalt::terminal
