// The whole output of a real session, through a pty whose other end is libvterm: the program
// starts, probes (libvterm answers), draws, and ends by each way out; afterwards no mode it set
// is left set in the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/vterm_rig.h"

namespace {

void expectNoModeLeftSet(PtyTerminal& t) {
  VTermState* state = vterm_obtain_state(t.vt());
  VTermValue fg{}, bg{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&fg.color)) << "colours left set";
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&bg.color)) << "colours left set";
  EXPECT_TRUE(t.cursorVisible) << "cursor left hidden";
  EXPECT_EQ(t.cursorShape, t.startShape) << "the cursor's shape changed";
  EXPECT_EQ(t.cursorBlink, t.startBlink) << "the cursor's blinking changed";
  // Autowrap on, no margins mode, no scroll region: a line runs on into the next row, and a line
  // feed on the last row moves the whole screen up.
  int rows = 0, columns = 0;
  vterm_get_size(t.vt(), &rows, &columns);
  // A signal may cut the program's output inside a UTF-8 character; libvterm keeps waiting for the
  // rest of it across escape sequences, so one blank printed first ends it.
  t.feed("\x1b[1;1H \x1b[10;" + std::to_string(columns - 1) + "Hwxyz");
  VTermScreenCell cell{};
  vterm_screen_get_cell(t.screen(), VTermPos{10, 1}, &cell);
  EXPECT_EQ(cell.chars[0], uint32_t('z')) << "autowrap left off";
  t.feed("\x1b[2;5s\x1b[1;1Htop\x1b[" + std::to_string(rows) + ";1H\n");
  vterm_screen_get_cell(t.screen(), VTermPos{0, 0}, &cell);
  EXPECT_NE(cell.chars[0], uint32_t('t')) << "a scroll region or margins mode left set";
}

constexpr int kAbort = -1;  // the abort screen and exit()

class WayOut : public ::testing::TestWithParam<int> {};

TEST_P(WayOut, LeavesNoModeSet) {
  PtyTerminal t;
  t.start(KOMBALT_TERMINAL_CHECK);
  ASSERT_TRUE(t.runUntil([&] { return t.row(0).starts_with("terminal check"); }))
      << "the program never drew its screen";
  const int sig = GetParam();
  if (sig == 0)
    t.type("q");
  else if (sig == kAbort)
    t.type("x");
  else
    kill(t.pid(), sig);
  const int status = t.finish();
  if (sig == kAbort) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(t.row(0).starts_with("V-text bench mark KOMBALT Ver. 1.2 by M.Quellbar"));
  } else if (sig == 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
  }
  expectNoModeLeftSet(t);
}

// Every signal whose default ends the process restores the terminal first: those a user sends,
// the timers and limits (ulimit -t gives SIGXCPU), the traps and the real-time signals.
INSTANTIATE_TEST_SUITE_P(Session, WayOut,
                         ::testing::Values(0, kAbort, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT,
                                           SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                           SIGTRAP, SIGSYS, SIGIO, SIGRTMIN + 1, SIGRTMAX),
                         [](const auto& p) -> std::string {
                           if (p.param == 0) return "normal";
                           if (p.param == kAbort) return "abort";
                           if (const char* name = sigabbrev_np(p.param)) return name;
                           return "RT" + std::to_string(p.param - SIGRTMIN);
                         });

// A write past the file-size limit and a write to a closed pipe fail like any other write: those
// signals end nothing.
TEST(Session, IgnoresTheSignalsOfFailedWrites) {
  PtyTerminal t;
  t.start(KOMBALT_TERMINAL_CHECK);
  ASSERT_TRUE(t.runUntil([&] { return t.row(0).starts_with("terminal check"); }));
  kill(t.pid(), SIGXFSZ);
  kill(t.pid(), SIGPIPE);
  t.settle();
  t.type("a");
  ASSERT_TRUE(t.runUntil([&] { return t.row(11).starts_with("key=0061"); })) << "it went away";
  t.type("q");
  const int status = t.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  expectNoModeLeftSet(t);
}

// A terminal that never said it has left/right margins is not told to reset them.
TEST(Session, RestoresOnlyTheModesTheTerminalHas) {
  PtyTerminal t;
  t.hideMargins = true;
  t.start(KOMBALT_TERMINAL_CHECK);
  ASSERT_TRUE(t.runUntil([&] { return t.row(0).starts_with("terminal check"); }));
  t.type("q");
  t.finish();
  size_t named = 0;
  for (size_t at = 0; (at = t.output.find("\x1b[?69", at)) != std::string::npos; ++at) ++named;
  EXPECT_EQ(named, 1u) << "only the probe names the margins mode";
  expectNoModeLeftSet(t);
}

// A repaint after a left-pane scroll, by a resize with no change and by a stop and continue,
// leaves no margin that would swallow text in xterm; libvterm answers that it has margins.
TEST(Repaint, SetsTheMarginsAfresh) {
  PtyTerminal t;
  t.start(KOMBALT_TERMINAL_CHECK);
  ASSERT_TRUE(t.runUntil([&] { return t.row(0).starts_with("terminal check"); }));
  t.type("l");
  ASSERT_TRUE(t.runUntil([&] { return t.row(13).find("0123456789ABC") != std::string::npos; }));
  const size_t before = t.output.size();
  kill(t.pid(), SIGWINCH);
  t.settle();
  kill(t.pid(), SIGSTOP);
  kill(t.pid(), SIGCONT);
  t.settle();
  const std::string repaints = t.output.substr(before);
  EXPECT_NE(repaints.find("\x1b[1;80s"), std::string::npos) << "no repaint set the margins";
  EXPECT_EQ(kombalt::testing::checkMarginPrints(t.output, 80), "");
  EXPECT_TRUE(t.row(13).find("0123456789ABC") != std::string::npos) << t.row(13);
  t.type("q");
  t.finish();
}

// A terminal that shrinks shows the top-left part of the screen; one that grows past it shows
// all of it and nothing else.
TEST(Repaint, FollowsTheTerminalsSize) {
  PtyTerminal t;
  t.start(KOMBALT_TERMINAL_CHECK);
  ASSERT_TRUE(t.runUntil([&] { return t.row(23).starts_with("row 23"); }));
  t.resize(20, 60);
  t.settle();
  t.type("a");
  ASSERT_TRUE(t.runUntil([&] { return t.row(11).starts_with("key=0061"); }));
  EXPECT_TRUE(t.row(0).starts_with("terminal check"));
  EXPECT_TRUE(t.row(19).starts_with("row 19")) << t.row(19);
  t.resize(26, 90);
  t.feed("\x1b[25;1Hstale below\x1b[5;82Hstale");
  t.settle();
  t.type("b");
  ASSERT_TRUE(t.runUntil([&] { return t.row(11).starts_with("key=0062"); }));
  for (int r = 19; r < 24; ++r) EXPECT_TRUE(t.row(r).starts_with("row " + std::to_string(r))) << r;
  EXPECT_EQ(t.row(24).find_first_not_of(' '), std::string::npos) << t.row(24);
  EXPECT_EQ(t.row(4).substr(80).find_first_not_of(' '), std::string::npos) << t.row(4);
  t.type("q");
  t.finish();
}

// A whole run through the pty: after the start-up probe the program sends only valid UTF-8 and
// the renderer's own sequences, whatever bytes the test text holds.
void runAndCheckStream(const std::string& program) {
  PtyTerminal t;
  t.start(program.c_str());
  ASSERT_TRUE(t.runUntil([&] { return t.row(12).find("OK? YES NO") != std::string::npos; }))
      << "no opening prompt";
  t.type("\r");
  ASSERT_TRUE(
      t.runUntil([&] { return t.row(9).find("Direct        BIOS") != std::string::npos; }, 120000))
      << "no result box";
  t.type("x");
  const int status = t.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const size_t probeEnd = t.output.find("\r \r");
  ASSERT_NE(probeEnd, std::string::npos);
  EXPECT_EQ(kombalt::testing::checkRendererBytes(t.output.substr(probeEnd + 3)), "");
  EXPECT_EQ(kombalt::testing::checkNoWrap(t.output.substr(probeEnd + 3), 80), "");
  expectNoModeLeftSet(t);
}

TEST(RunStream, HoldsNothingButGlyphsAndTheRenderersSequences) {
  runAndCheckStream(KOMBALT_EXE);
}

TEST(RunStream, HostileTestTextReachesTheTerminalOnlyAsGlyphs) {
  char dir[] = "/tmp/kombalt-hostile-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string exe = std::string(dir) + "/kombalt";
  ASSERT_EQ(system(("cp " KOMBALT_EXE " " + exe).c_str()), 0);
  std::string text;
  const char* lines[] = {"\x1b]0;pwned\x07 title",
                         "\x1b[2J\x1b[31mred",
                         "\x9b"
                         "31m C1 CSI",
                         "\x1b"
                         "P+q544e\x1b\\ DCS",
                         "back\x08\x08space\x7f",
                         "\x1b[6n\x1b[c asks",
                         "\x81\x1b\x82\x0d lead bytes"};
  for (int i = 0; i < 300; ++i) text += std::string(lines[i % 7]) + std::string(i % 90, 'x') + "\n";
  text += std::string(1, '\0') + "zero\n\x1a after the end";
  FILE* f = fopen((std::string(dir) + "/KOMBALT.$$$").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  runAndCheckStream(exe);
  system(("rm -rf " + std::string(dir)).c_str());
}

// With --sync on a terminal that has synchronized output, every update comes wrapped in mode 2026
// and the screen ends as it does without it.
TEST(SyncedRun, WrapsEveryUpdateAndShowsTheSameScreen) {
  std::vector<std::string> screens[2];
  for (int synced = 0; synced < 2; ++synced) {
    PtyTerminal t;
    t.answerSync = true;
    t.quiet = true;
    t.start(KOMBALT_EXE, "--batch", synced ? "--sync" : nullptr);
    const int status = t.finish(120000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    for (int r = 0; r < 24; ++r) screens[synced].push_back(t.row(r));
    std::string rest = t.output.substr(t.output.find("\r \r") + 3);
    if (!synced) {
      EXPECT_EQ(rest.find("\x1b[?2026h"), std::string::npos);
      continue;
    }
    // Take out every wrapped update and every status request: the restore sequence is left.
    size_t wrapped = 0;
    std::string outside;
    for (size_t at = 0; at < rest.size();) {
      if (rest.compare(at, 8, "\x1b[?2026h") == 0) {
        const size_t end = rest.find("\x1b[?2026l", at);
        ASSERT_NE(end, std::string::npos) << "an update not closed";
        at = end + 8;
        ++wrapped;
      } else if (rest.compare(at, 4, "\x1b[5n") == 0) {
        at += 4;
      } else {
        outside += rest[at++];
      }
    }
    rest = outside;
    EXPECT_GT(wrapped, 10000u);
    EXPECT_TRUE(rest.starts_with("\x1b[0m\x1b[?69l"))
        << ::testing::PrintToString(rest.substr(0, 80));
    EXPECT_NE(rest.find("\x1b[?2026l"), std::string::npos)
        << "the restore ends synchronized output";
    EXPECT_LT(rest.size(), 60u) << "output outside the wrapped updates";
  }
  // The two final screens agree but for the figures (rows 7 to 9 and 17 to 19).
  for (int r : {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16})
    EXPECT_EQ(screens[0][size_t(r)], screens[1][size_t(r)]) << "row " << r;
}

// A fatal signal inside a synchronized update: the restore ends it, so the terminal shows again.
TEST(SyncedRun, ASignalLeavesNoUpdateOpen) {
  for (int delay : {200, 600}) {
    SCOPED_TRACE(delay);
    PtyTerminal t;
    t.answerSync = true;
    t.quiet = true;
    // Repetitions enough that the run is still going when the signal comes, however fast it is.
    t.start(KOMBALT_EXE, "--batch", "--sync", "--repeat=50");
    t.runUntil([&] { return t.output.find("\x1b[?2026h") != std::string::npos; });
    t.settle(delay);
    // Nothing read for a while: the program's write blocks inside an update, and the signal
    // lands there.
    usleep(300000);
    kill(t.pid(), SIGTERM);
    const int status = t.finish();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_GT(t.output.rfind("\x1b[?2026l"), t.output.rfind("\x1b[?2026h"));
    expectNoModeLeftSet(t);
  }
}

// What the environment and the terminal say of the terminal is outside input: bytes that are no
// UTF-8 become U+FFFD in the JSON, which is written whole.
TEST(BatchRun, StringsFromOutsideThatAreNoUtf8GiveAValidJsonLine) {
  char dir[] = "/tmp/kombalt-utf8-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string json = std::string(dir) + "/out.jsonl";
  PtyTerminal t;
  t.quiet = true;
  t.environment = {"TERM=xterm-\xa4\xa2", "TERM_PROGRAM=\xff\x1b[31m"};
  t.probeAnswers = "\x1bP>|bad\xc0\xafname\x1b\\";
  t.start(KOMBALT_EXE, "--batch", ("--json=" + json).c_str());
  const int status = t.finish(120000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::ifstream in(json);
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << "no JSON line";
  const std::string fffd = "\xef\xbf\xbd";
  EXPECT_NE(line.find("\"term\":\"xterm-" + fffd + fffd + "\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"term_program\":\"" + fffd + fffd + "[31m\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"version\":\"bad" + fffd + fffd + "name\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"drawing\":2"), std::string::npos) << line;
  EXPECT_NE(line.find("\"writes_per_run\":"), std::string::npos) << line;
  system(("rm -rf " + std::string(dir)).c_str());
}

// The figures of one unattended run through this terminal, from its JSON line; the summary it
// wrote on standard error into `summary`, where given.
nlohmann::json batchRun(PtyTerminal& t, const std::vector<std::string>& extra,
                        const std::function<void()>& whileRunning = {},
                        std::string* summary = nullptr) {
  char dir[] = "/tmp/kombalt-batch-XXXXXX";
  if (!mkdtemp(dir)) return nullptr;
  const std::string json = std::string(dir) + "/out.jsonl";
  t.stderrPath = std::string(dir) + "/stderr";
  std::vector<std::string> args{"--batch", "--json=" + json};
  args.insert(args.end(), extra.begin(), extra.end());
  t.start(KOMBALT_EXE, args);
  if (whileRunning) whileRunning();
  const int status = t.finish(240000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::ifstream in(json);
  std::string line;
  std::getline(in, line);
  if (summary) {
    std::ifstream err(t.stderrPath);
    *summary = std::string(std::istreambuf_iterator<char>(err), {});
  }
  system(("rm -rf " + std::string(dir)).c_str());
  return nlohmann::json::parse(line, nullptr, false);
}

size_t occurrences(const std::string& text, const std::string& s) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(s, at)) != std::string::npos; at += s.size()) ++n;
  return n;
}

// st answers no status request but reports the cursor: every stamp waits for that report.
TEST(Barrier, ATerminalThatAnswersOnlyTheCursorRequestIsTimedAtItsReports) {
  PtyTerminal t;
  t.noStatus = true;
  const nlohmann::json j = batchRun(t, {});
  ASSERT_TRUE(j.is_object()) << "no JSON line";
  EXPECT_EQ(j["barrier"], "cursor");
  EXPECT_EQ(j["stamps_at_terminal_answer"], true);
  // Two stamps a timed part and method, each a request after the probe's one.
  EXPECT_GE(occurrences(t.output, "\x1b[6n"), 1u + 2 * 8);
  EXPECT_EQ(occurrences(t.output, "\x1b[5n"), 1u)
      << "the status request is asked at the probe only";
  for (const auto& [name, part] : j["parts"].items())
    for (const char* m : {"direct", "bios"}) EXPECT_GT(part[m]["median_us"], 0) << name << " " << m;
}

// --trace: a line a write, in the order the writes went, each with its bytes and why it went
// then; every stamp of the run is in it, and none of it reaches the terminal. A terminal is no
// place for it.
TEST(Trace, NamesWhyEachWriteHappenedAndNeverGoesToTheTerminal) {
  char dir[] = "/tmp/kombalt-trace-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string trace = std::string(dir) + "/trace";
  PtyTerminal t;
  const nlohmann::json j = batchRun(t, {"--trace", trace});
  ASSERT_TRUE(j.is_object()) << "no JSON line";
  std::ifstream in(trace);
  std::map<std::string, int> reasons;
  uint64_t bytes = 0, lastMicros = 0;
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header.rfind("# kombalt trace ", 0), 0u) << header;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    unsigned long long micros = 0, n = 0;
    char why[64] = {};
    ASSERT_EQ(sscanf(line.c_str(), "%llu us %llu bytes  %63[^\n]", &micros, &n, why), 3) << line;
    EXPECT_GE(micros, lastMicros) << line;
    EXPECT_GT(n, 0u) << line;
    lastMicros = micros, bytes += n;
    ++reasons[why];
  }
  // The timed parts' writes are the steps' own, and their bytes the renderer's.
  uint64_t partWrites = 0, partBytes = 0;
  for (const auto& [name, part] : j["parts"].items())
    for (const char* m : {"direct", "bios"})
      partWrites += part[m]["writes_per_run"].get<uint64_t>(),
          partBytes += part[m]["bytes"].get<uint64_t>();
  EXPECT_GE(uint64_t(reasons["end of step"]), partWrites);
  EXPECT_GE(bytes, partBytes);
  EXPECT_EQ(reasons["first paint"], 1);
  EXPECT_GE(reasons["a measurement stamp"], 1);
  EXPECT_LE(bytes, t.output.size());
  EXPECT_EQ(t.output.find("end of step"), std::string::npos) << "the trace reached the terminal";
  PtyTerminal onScreen;
  onScreen.quiet = true;
  onScreen.start(KOMBALT_EXE, "--batch", "--trace=/dev/tty");
  const int status = onScreen.finish(30000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  system(("rm -rf " + std::string(dir)).c_str());
}

// A terminal that answers neither request is timed by write(): each stamp waits for the kernel's
// drain (on a pty it returns at once, so strace is the one to see it).
TEST(Barrier, ATerminalThatAnswersNothingIsTimedAtTheKernelsDrain) {
  char dir[] = "/tmp/kombalt-drain-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string trace = std::string(dir) + "/trace", json = std::string(dir) + "/out.jsonl";
  PtyTerminal t;
  t.noStatus = t.noCursor = true;
  t.stderrPath = std::string(dir) + "/stderr";
  t.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the leak checker cannot run under ptrace
  t.start(KOMBALT_STRACE, {"-f", "-e", "trace=ioctl", "-o", trace, KOMBALT_EXE, "--batch",
                           "--json=" + json, "/BIOS"});
  const int status = t.finish(120000);
  std::ifstream err(t.stderrPath);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status << ": " << std::string(std::istreambuf_iterator<char>(err), {});
  std::ifstream in(json), log(trace);
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << "no JSON line";
  EXPECT_EQ(nlohmann::json::parse(line)["barrier"], "none");
  size_t drains = 0;
  while (std::getline(log, line)) drains += line.find("TCSBRK, 1") != std::string::npos;
  EXPECT_GE(drains, 2u * 4) << "two stamps a part";
  system(("rm -rf " + std::string(dir)).c_str());
}

// A terminal resized again and again while the parts are timed: the repetitions it fell in are
// marked, and the figures stand on the others.
TEST(Disturbance, AResizeDuringATimedPartIsMarkedInTheJson) {
  PtyTerminal t;
  const nlohmann::json j = batchRun(t, {"--repeat=2"}, [&t] {
    for (int k = 0; !t.closed && k < 2000; ++k) {
      t.settle(150);
      t.resize(24, k % 2 ? 80 : 81);
    }
  });
  ASSERT_TRUE(j.is_object()) << "no JSON line";
  int resized = 0, samples = 0;
  for (const auto& [name, part] : j["parts"].items())
    for (const char* m : {"direct", "bios"}) {
      const nlohmann::json& f = part[m];
      ASSERT_EQ(f["disturbed"].size(), f["samples_us"].size()) << name << " " << m;
      for (const nlohmann::json& d : f["disturbed"]) {
        ++samples;
        if (d == "resized")
          ++resized;
        else
          EXPECT_TRUE(d.is_null()) << d;
      }
    }
  EXPECT_EQ(samples, 16);
  EXPECT_GT(resized, 0) << "no repetition was marked";
}

// Every sample of every part and method that ran, with what disturbed it.
struct Sample {
  std::string where;
  uint64_t micros;
  nlohmann::json disturbed;
};
std::vector<Sample> samplesOf(const nlohmann::json& j) {
  std::vector<Sample> all;
  for (const auto& [name, part] : j["parts"].items())
    for (const char* m : {"direct", "bios"}) {
      if (part[m].is_null()) continue;
      for (size_t i = 0; i < part[m]["samples_us"].size(); ++i)
        all.push_back({name + " " + m + " " + std::to_string(i), part[m]["samples_us"][i],
                       part[m]["disturbed"][i]});
    }
  return all;
}

// Answers later than the probe waits: each is still paired with its own request, so every sample
// holds one whole round trip and nothing is left over for the shell. The probe's own answers
// came too late to count: the run says what it does not know.
TEST(Answers, LateAnswersArePairedWithTheirRequests) {
  PtyTerminal t;
  t.answerDelayMs = 1100;
  t.holdShell = true;
  t.screenless = true;
  std::string summary;
  const nlohmann::json j = batchRun(t, {"/BIOS"}, {}, &summary);
  ASSERT_TRUE(j.is_object()) << "no JSON line";
  EXPECT_EQ(j["barrier"], "status");
  EXPECT_EQ(j["terminal"]["probe_answered"], false);
  EXPECT_TRUE(j["terminal"]["wide_ambiguous"].is_null()) << "the width was never measured";
  EXPECT_EQ(j["drawn_for_unknown_width"], true);
  EXPECT_TRUE(j["barrier_round_trip_us"].is_null());
  EXPECT_EQ(j["stamps_at_terminal_answer"], true);
  for (const Sample& s : samplesOf(j)) {
    EXPECT_GE(s.micros, 1100000u) << s.where << ": paired with an earlier request";
    EXPECT_TRUE(s.disturbed.is_null()) << s.where << ": " << s.disturbed;
  }
  EXPECT_NE(summary.find("no answer to the start-up probe in 1 s"), std::string::npos) << summary;
  EXPECT_EQ(t.shellInput(), "");
}

// A terminal that stops answering: the sample whose stamp went unanswered ends when the output
// was drained (not after the wait), is marked, and every later one is timed by write() and kept
// apart; the JSON and the summary say where it happened, and the barrier stays what it was.
TEST(Answers, AStampWithoutAnswerIsTakenAtTheDrainAndWriteTimesTheRest) {
  PtyTerminal t;
  // The probe's request, the five of the round trip, then paging, the full-screen scroll and
  // the start of the stacked scroll.
  t.statusAnswers = 1 + 5 + 5;
  t.screenless = true;
  std::string summary;
  const nlohmann::json j = batchRun(t, {"/BIOS"}, {}, &summary);
  ASSERT_TRUE(j.is_object()) << "no JSON line";
  EXPECT_EQ(j["barrier"], "status");
  EXPECT_EQ(j["stamps_at_terminal_answer"], false);
  EXPECT_EQ(j["unanswered_stamp"],
            nlohmann::json({{"part", "stacked_scroll"}, {"method", "bios"}, {"sample", 0}}));
  const nlohmann::json& stacked = j["parts"]["stacked_scroll"]["bios"];
  EXPECT_EQ(stacked["disturbed"], nlohmann::json::array({"unanswered"}));
  EXPECT_LT(stacked["median_us"], 1000000) << "the stamp waited for the answer that never came";
  EXPECT_EQ(j["parts"]["side_by_side_scroll"]["bios"]["disturbed"],
            nlohmann::json::array({"timed_by_write"}))
      << "a later stamp waited for an answer too";
  EXPECT_EQ(j["parts"]["full_scroll"]["bios"]["disturbed"], nlohmann::json::array({nullptr}));
  EXPECT_NE(summary.find("stacked scroll BIOS sample 1: no status answer in 2 s;"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("timed by write() from there on"), std::string::npos) << summary;
}

// What the tools make of one record: the kept samples of a part and method, and their median.
std::string toolsReading(const nlohmann::json& record, const char* part, const char* method) {
  char dir[] = "/tmp/kombalt-tools-XXXXXX";
  if (!mkdtemp(dir)) return "";
  const std::string path = std::string(dir) + "/record.jsonl";
  std::ofstream(path) << record.dump() << "\n";
  const std::string command =
      "PYTHONPATH='" KOMBALT_TOOLS_DIR
      "' python3 -c 'import sys\n"
      "from kombalt_tools import records, stats\n"
      "f = records.read_runs([sys.argv[1]], \"t\")[0].parts[sys.argv[2]][sys.argv[3]]\n"
      "print(len(f.kept_us), stats.median(f.kept_us))' " +
      path + " " + part + " " + method;
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  system(("rm -rf " + std::string(dir)).c_str());
  return out;
}

// The first counted stamp of a part unanswered: the program's summary, its record and the tools
// count the same five samples timed by write() and give them the same median.
TEST(Answers, AnUnansweredFirstStampLeavesOneSetOfSamplesEverywhere) {
  PtyTerminal t;
  // The probe's request and the round trip's five, Paging's warm-up and six repetitions, the
  // full-screen scroll's warm-up and the start stamp of its first repetition.
  t.statusAnswers = 1 + 5 + 14 + 2 + 1;
  t.screenless = true;
  std::string summary;
  const nlohmann::json j = batchRun(t, {"/BIOS", "--repeat", "6"}, {}, &summary);
  ASSERT_TRUE(j.is_object()) << "no JSON line";
  const nlohmann::json& f = j["parts"]["full_scroll"]["bios"];
  ASSERT_EQ(f["disturbed"][0], "unanswered") << f;
  EXPECT_EQ(f["kept"], nlohmann::json::parse(R"(["unanswered",true,true,true,true,true])"));
  std::vector<uint64_t> kept(f["samples_us"].begin() + 1, f["samples_us"].end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(f["median_us"], kept[2]);
  EXPECT_EQ(f["min_us"], kept[0]);
  EXPECT_EQ(f["max_us"], kept[4]);
  char shown[32];
  snprintf(shown, sizeof shown, "%.1f", f["median_us"].get<uint64_t>() / 1000.0);
  const size_t line = summary.find("kombalt: full-screen scroll");
  ASSERT_NE(line, std::string::npos) << summary;
  const std::string row = summary.substr(line, summary.find('\n', line) - line);
  EXPECT_NE(row.find(shown), std::string::npos) << row << " (the record's median " << shown << ")";
  EXPECT_EQ(toolsReading(j, "full_scroll", "bios"),
            "5 " + std::to_string(f["median_us"].get<uint64_t>()) + "\n");
}

// What bounded each part: a terminal that takes everything in at once leaves the program busy
// writing where its steps are small (the BIOS parts: bound by the writer, a lower bound on the
// terminal's pace; the DIRECT parts' whole screens wait for room in the pty however quick the
// reader, and are left unjudged here); one that reads slowly leaves it waiting for room in every
// part (bound by the terminal). libvterm says it has left/right margins: only the side-by-side
// BIOS scroll scrolls inside them, and none does with --no-margins. On a loaded machine this
// test's reader is no quick terminal (it waits for a CPU too): where it waited for one for more
// than 2 % of the run, the quick reader's writer need only be busier than the slow one's.
uint64_t runQueueWaitNanos() {
  std::ifstream in("/proc/thread-self/schedstat");
  uint64_t cpu = 0, wait = 0;
  in >> cpu >> wait;
  return wait;
}

TEST(Bound, AQuickTerminalLeavesTheWriterBoundAndASlowOneItself) {
  std::map<std::string, double> quickBusy;
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow" : "quick");
    PtyTerminal t;
    t.screenless = true;
    t.readPauseMicros = slow ? 3000 : 0;
    t.keepOutput = false;
    const uint64_t waited = runQueueWaitNanos();
    const auto started = std::chrono::steady_clock::now();
    const nlohmann::json j = batchRun(t, {"--repeat", "3"});
    const double wall = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count());
    const bool quiet = double(runQueueWaitNanos() - waited) < 0.02 * wall;
    ASSERT_TRUE(j.is_object()) << "no JSON line";
    for (const auto& [name, part] : j["parts"].items())
      for (const char* m : {"direct", "bios"}) {
        SCOPED_TRACE(name + " " + m);
        const double busy = part[m]["busy"].get<double>();
        EXPECT_GE(busy, 0.0);
        EXPECT_LE(busy, 1.0) << "a share, not a percentage";
        if (slow) {
          EXPECT_EQ(part[m]["bound"], "terminal") << busy;
        } else if (std::string(m) == "bios" && quiet) {
          EXPECT_EQ(part[m]["bound"], "writer") << busy;
        }
        if (std::string(m) == "bios" && !slow) quickBusy[name] = busy;
        if (std::string(m) == "bios" && slow) {
          EXPECT_GT(quickBusy[name], busy + 0.1) << "the quick reader's writer is no busier";
        }
        EXPECT_EQ(part[m]["margins"], name == "side_by_side_scroll" && std::string(m) == "bios");
      }
    EXPECT_EQ(j["no_margins"], false);
    EXPECT_GE(j["host"]["cpus_allowed"], 1);
  }
  PtyTerminal t;
  t.screenless = true;
  const nlohmann::json j = batchRun(t, {"/BIOS", "--no-margins"});
  ASSERT_TRUE(j.is_object()) << "no JSON line";
  EXPECT_EQ(j["parts"]["side_by_side_scroll"]["bios"]["margins"], false);
  EXPECT_EQ(j["no_margins"], true);
  EXPECT_EQ(j["terminal"]["left_right_margins"], true) << "what the terminal has, still";
}

// A terminal that reports a malfunction has still answered: it parsed everything before.
TEST(Answers, AMalfunctionReportIsAnAnswerToo) {
  PtyTerminal t;
  t.statusAnswer = "\x1b[3n";
  const nlohmann::json j = batchRun(t, {"/BIOS"});
  ASSERT_TRUE(j.is_object()) << "no JSON line";
  EXPECT_EQ(j["barrier"], "status");
  EXPECT_EQ(j["stamps_at_terminal_answer"], true);
  EXPECT_EQ(j["terminal"]["probe_answered"], true);
  EXPECT_EQ(j["terminal"]["wide_ambiguous"], false);
  EXPECT_EQ(j["drawn_for_unknown_width"], false);
}

// The barrier's round trip with nothing drawn is measured at the probe: every figure holds one.
TEST(Answers, TheRoundTripIsMeasuredAtTheProbe) {
  PtyTerminal t;
  t.answerDelayMs = 50;
  t.screenless = true;
  const nlohmann::json j = batchRun(t, {"/BIOS"});
  ASSERT_TRUE(j.is_object()) << "no JSON line";
  ASSERT_TRUE(j["barrier_round_trip_us"].is_number()) << j["barrier_round_trip_us"];
  EXPECT_GE(j["barrier_round_trip_us"], 50000);
  EXPECT_LT(j["barrier_round_trip_us"], 150000);
  for (const Sample& s : samplesOf(j)) EXPECT_GE(s.micros, 50000u) << s.where;
}

// The writes of a part are those of one repetition, however many were counted (a write the pty
// took in two goes is two: a few more or fewer).
TEST(Writes, APartsWritesPerRunAreThoseOfOneRepetition) {
  PtyTerminal one, three;
  const nlohmann::json a = batchRun(one, {"/BIOS", "--repeat=1"});
  const nlohmann::json b = batchRun(three, {"/BIOS", "--repeat=3"});
  ASSERT_TRUE(a.is_object() && b.is_object()) << "no JSON line";
  for (const auto& [name, part] : a["parts"].items()) {
    EXPECT_GT(part["bios"]["writes_per_run"], 0) << name;
    const double ratio = b["parts"][name]["bios"]["writes_per_run"].get<double>() /
                         part["bios"]["writes_per_run"].get<double>();
    EXPECT_NEAR(ratio, 1.0, 0.05) << name;
  }
}

// Round trips of 10, 20, 100, 200 and 300 ms: the figure is their median, not the quickest.
TEST(Answers, TheRoundTripIsTheMedianOfFive) {
  PtyTerminal t;
  t.screenless = true;
  t.statusDelaysMs = {0, 10, 20, 100, 200, 300};  // the probe's, then the round trip's five
  const nlohmann::json j = batchRun(t, {"/BIOS"});
  ASSERT_TRUE(j.is_object()) << "no JSON line";
  EXPECT_GE(j["barrier_round_trip_us"], 100000);
  EXPECT_LT(j["barrier_round_trip_us"], 190000);
}

// A signal while a stamp waits for its answer: the answer is taken in before the program dies,
// so the shell never reads it. Both barriers: the status request and st's cursor report.
class OwedAnswers : public ::testing::TestWithParam<bool> {};

TEST_P(OwedAnswers, AreTakenInBeforeASignalEndsTheProgram) {
  const bool cursor = GetParam();
  const std::string request = cursor ? "\x1b[6n" : "\x1b[5n";
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    PtyTerminal t;
    t.noStatus = cursor;
    t.quiet = true;
    t.holdShell = true;
    t.screenless = true;
    t.answerDelayMs = 60;
    t.start(KOMBALT_EXE, "--batch", "--repeat=50");
    // The probe, its round trip, then a stamp: its request is on its way when the signal comes.
    const size_t probes = 6;
    ASSERT_TRUE(
        t.runUntil([&] { return occurrences(t.output, request) > probes + size_t(k); }, 30000));
    kill(t.pid(), SIGTERM);
    const int status = t.finish();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(::testing::PrintToString(t.shellInput()), ::testing::PrintToString(std::string()));
  }
}

INSTANTIATE_TEST_SUITE_P(Barriers, OwedAnswers, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "cursor" : "status"; });

// Answers out of order (one of the probe's after the answer that closes it, or after a later
// request's): each stays owed until it comes, so that neither a signal nor the exit leaves it for
// the shell. The answer each case holds back, how late, and how the program ends.
struct OutOfOrder {
  const char* name;
  const char* answer;
  int lateMs;
  int rows;             // a terminal too small for any mode ends the run after the probe
  const char* request;  // SIGTERM once this request was seen `signalAfter` times
  size_t signalAfter;   // (0: the run ends by itself)
};

void PrintTo(const OutOfOrder& c, std::ostream* os) {
  *os << c.name;
}

class LateOwedAnswers : public ::testing::TestWithParam<OutOfOrder> {};

TEST_P(LateOwedAnswers, AreTakenInHoweverTheyCome) {
  const OutOfOrder& c = GetParam();
  PtyTerminal t(c.rows, 80);
  t.quiet = true;
  t.holdShell = true;
  t.screenless = true;
  t.lateAnswers = {{c.answer, c.lateMs}};
  t.start(KOMBALT_EXE, "--batch", "--repeat=50");
  if (c.signalAfter) {
    ASSERT_TRUE(
        t.runUntil([&] { return occurrences(t.output, c.request) >= c.signalAfter; }, 30000))
        << ::testing::PrintToString(t.output.substr(0, 300));
    kill(t.pid(), SIGTERM);
    t.dueWithin(20);  // the held answer comes after the signal, well inside the drain
  }
  const int status = t.finish(30000);
  EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(::testing::PrintToString(t.shellInput()), ::testing::PrintToString(std::string()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateOwedAnswers,
    ::testing::Values(
        // The probe gives up on its DA1 after a second; a stamp's status answer comes first,
        // DA1's after the signal.
        OutOfOrder{"DA1AfterAStampThenSignal", "\x1b[?62", 10000, 24, "\x1b[5n", 2},
        // The probe's status answer after its DA1 (the barrier is then the cursor request),
        // with the round trip's first request on its way, and after the signal.
        OutOfOrder{"StatusAfterDA1ThenASignal", "\x1b[0n", 10000, 24, "\x1b[6n", 2},
        // The width's cursor report after DA1, on a terminal the run ends on at once.
        OutOfOrder{"WidthAfterDA1ThenTheExit", "\x1b[1;2R", 60, 10, "", 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A key in an unattended run is looked at between repetitions and in the settles, not only when
// a part ends: a run of parts five seconds long ends soon after it, as a stopped run (status 3).
TEST(Batch, AKeyEndsItBetweenRepetitionsAndInTheSettles) {
  for (const char* settle : {"--settle=0", "--settle=400"}) {
    SCOPED_TRACE(settle);
    PtyTerminal t;
    t.quiet = true;
    t.start(KOMBALT_EXE, {"--batch", "--min-time=5000", settle, "/BIOS"});
    // Into the first part's repetitions: its warm-up's number has been drawn.
    ASSERT_TRUE(t.runUntil([&] { return occurrences(t.output, "\x1b[5n") >= 4; }, 30000));
    t.settle(200);
    const auto typed = std::chrono::steady_clock::now();
    t.type("x");
    const int status = t.finish(30000);
    const auto took = std::chrono::steady_clock::now() - typed;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
    EXPECT_LT(took, std::chrono::milliseconds(2500)) << "the key waited for the part's end";
  }
}

// A terminal that has stopped reading (its output held, as by XOFF) cannot hold the program: a
// signal ends it within about a second, by that signal, and the terminal's modes go back at once.
TEST(Session, ASignalEndsTheProgramWhileTheTerminalReadsNothing) {
  PtyTerminal t;
  t.quiet = true;
  t.holdShell = true;
  t.start(KOMBALT_EXE, "--batch", "--repeat=50");
  ASSERT_TRUE(t.runUntil([&] { return t.output.size() > 200000; }, 30000));
  ASSERT_EQ(tcflow(t.shell(), TCOOFF), 0);
  const auto blockedInWrite = [&] {
    std::ifstream call("/proc/" + std::to_string(t.pid()) + "/syscall");
    long number = -1;
    call >> number;
    return number == SYS_write;
  };
  for (int k = 0; k < 500 && !blockedInWrite(); ++k) usleep(10000);
  ASSERT_TRUE(blockedInWrite()) << "the program never blocked in its write";
  const auto sent = std::chrono::steady_clock::now();
  kill(t.pid(), SIGTERM);
  int status = 0;
  pid_t gone = 0;
  while (gone == 0 && std::chrono::steady_clock::now() - sent < std::chrono::seconds(5)) {
    usleep(10000);
    gone = waitpid(t.pid(), &status, WNOHANG);
  }
  tcflow(t.shell(), TCOON);
  ASSERT_EQ(gone, t.pid()) << "still alive 5 s after the signal";
  t.forget();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(2500));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  termios after{};
  ASSERT_EQ(tcgetattr(t.shell(), &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON) << "raw mode left set";
  EXPECT_TRUE(after.c_lflag & ECHO) << "echo left off";
}

TEST(RefusedSession, ShowsTheGateAndLeavesNoModeSet) {
  PtyTerminal t(20, 60);
  t.start(KOMBALT_EXE);
  const int status = t.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << "status " << status;
  EXPECT_TRUE(t.row(0).starts_with("KOMBALT can't run without video-mode 03h/70h/71h/73h."));
  EXPECT_TRUE(t.row(1).starts_with("Video mode now=07h"));
  expectNoModeLeftSet(t);
}

}  // namespace
