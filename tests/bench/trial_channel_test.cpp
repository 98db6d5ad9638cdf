// A survey's interleaved trials seen from the program: the survey's words read as commands (and
// nothing else taken for one), and whole passes of trials on the memory platform with what the
// program says back, the warm-up left out, a trial taken again and a channel that breaks.
#include "bench/trial_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench/driver.h"
#include "bench/part_table.h"
#include "bench/run_settings.h"
#include "support/test_machine.h"

namespace kombalt {
namespace {

// The program's end of a socket pair whose other end holds what the survey says.
struct Pair {
  TrialChannel program;
  int survey = -1;
  explicit Pair(const std::string& said) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    program.fd = fds[0], survey = fds[1];
    EXPECT_EQ(write(survey, said.data(), said.size()), ssize_t(said.size()));
    shutdown(survey, SHUT_WR);  // nothing more comes
  }
  ~Pair() {
    closeTrials(program);
    close(survey);
  }
  // Every line the program sent.
  std::vector<std::string> heard() {
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = recv(survey, buf, sizeof buf, MSG_DONTWAIT)) > 0;) all.append(buf, n);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(all.substr(at, end - at));
    return lines;
  }
};

TEST(TrialChannel, TakesTheSurveysWordsAndNothingElse) {
  const struct {
    const char* said;
    Turn::Kind kind;
    int cycle;
    bool ended;
  } cases[] = {
      {"go 3\n", Turn::Go, 3, false},      {"go 0\n", Turn::Go, 0, false},
      {"again\n", Turn::Again, 0, false},  {"next\n", Turn::Next, 0, false},
      {"go\n", Turn::Next, 0, true},       {"go -1\n", Turn::Next, 0, true},
      {"go 3x\n", Turn::Next, 0, true},    {"go 12345\n", Turn::Next, 0, true},
      {"rm -rf /\n", Turn::Next, 0, true}, {"go 3", Turn::Next, 0, true},  // no line feed: ended
      {"", Turn::Next, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    Pair p(c.said);
    const Turn t = awaitTurn(p.program);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.cycle, c.cycle);
    EXPECT_EQ(p.program.ended, c.ended);
  }
  Pair pass("pass side_by_side_scroll paging\nquit\n");
  EXPECT_EQ(awaitPass(pass.program), (std::vector<Part>{SideBySidePart, PagingPart}));
  EXPECT_TRUE(awaitPass(pass.program).empty());
  EXPECT_TRUE(pass.program.quit);
  Pair unknown("pass paging half_scroll\n");
  EXPECT_TRUE(awaitPass(unknown.program).empty());
  EXPECT_FALSE(unknown.program.quit) << "a part it does not have is no pass";
  Pair endless(std::string(5000, 'x'));
  EXPECT_TRUE(receiveTrial(endless.program).empty()) << "a line longer than any command";
  EXPECT_TRUE(endless.program.ended);
}

class Trials : public ::testing::Test {
 protected:
  testing::TestMachine t{testing::sized(25, 80)};
  testing::StampClock clock;
  void SetUp() override {
    t.m.clock = &clock;
    dataFilePath = KOMBALT_DATA_FILE;
  }
  RunOutcome run(Pair& p) {
    RunSettings settings;
    settings.batch = true;
    settings.trials = &p.program;
    return runBenchmark(80, 24, settings);
  }
};

// A pass's words: each part and method of it, in order, a trial of `cycle` and then on.
std::string passOf(const std::vector<std::string>& parts, int cycle) {
  std::string said = "pass";
  for (const std::string& p : parts) said += " " + p;
  said += "\n";
  for (size_t k = 0; k < 2 * parts.size(); ++k) said += "go " + std::to_string(cycle) + "\nnext\n";
  return said;
}

TEST_F(Trials, PassesInTheSurveysOrderTheWarmUpLeftOutATrialTakenAgain) {
  // The warm-up pass, then cycle 1 in another order, its first trial taken again.
  std::string said = passOf({"paging", "full_scroll", "stacked_scroll", "side_by_side_scroll"}, 0);
  std::string cycle = passOf({"full_scroll", "paging", "stacked_scroll", "side_by_side_scroll"}, 1);
  cycle.replace(cycle.find("go 1\nnext\n"), 10, "go 1\nagain\ngo 1\nnext\n");
  Pair p(said + cycle + "quit\n");
  const RunOutcome o = run(p);
  ASSERT_TRUE(o.finished);
  const BenchRun& r = o.figures.run;
  EXPECT_EQ(r.parts[FullScrollPart][Direct].samples, 2) << "the trial and its retake";
  EXPECT_EQ(p.program.taken[FullScrollPart][Direct], 3) << "each trial counted, the warm-up too";
  EXPECT_EQ(p.program.taken[PagingPart][Bios], 2);
  for (const PartInfo& info : partTable())
    for (Method m : {Direct, Bios}) {
      const PartFigures& f = r.parts[info.part][m];
      SCOPED_TRACE(std::string(info.jsonName) + (m == Direct ? " direct" : " bios"));
      ASSERT_GE(f.samples, 1) << "the warm-up is not counted, cycle 1 is";
      for (int i = 0; i < f.samples; ++i) EXPECT_EQ(f.cycles[i], 1);
      EXPECT_GT(f.counts.lines, 0u);
    }
  const std::vector<std::string> heard = p.heard();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0], "hello 80x25 2 0") << "the size, the drawing, the version (none here)";
  // Each trial is told ready before its go and done after it; the retake is ready once more.
  std::vector<std::string> cycleOne(heard.begin() + 1 + 16, heard.end());
  ASSERT_GE(cycleOne.size(), 3u);
  EXPECT_EQ(cycleOne[0], "ready full_scroll direct");
  EXPECT_EQ(cycleOne[1].rfind("done full_scroll direct ", 0), 0u) << cycleOne[1];
  // START END DISTURBED BUSY BYTES WRITES MARGINS LINES CHARACTERS: the sample whole.
  std::istringstream done(cycleOne[1].substr(24));
  std::vector<long long> facts;
  for (long long v; done >> v;) facts.push_back(v);
  ASSERT_EQ(facts.size(), 9u) << cycleOne[1];
  EXPECT_EQ(uint64_t(facts[1] - facts[0]), r.parts[FullScrollPart][Direct].micros[0]);
  EXPECT_EQ(facts[2], 0) << "undisturbed";
  EXPECT_EQ(facts[7], r.parts[FullScrollPart][Direct].counts.lines);
  EXPECT_EQ(cycleOne[2], "ready full_scroll direct");
  EXPECT_EQ(heard.size(), size_t(1 + 16 + 18));
}

TEST_F(Trials, QuitEndsTheTrialsWhereverItComes) {
  // The survey ends in the middle of a pass: what was taken counts, the run is whole.
  Pair p("pass paging full_scroll\ngo 0\nnext\ngo 1\nquit\n");
  const RunOutcome o = run(p);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.figures.run.parts[PagingPart][Bios].samples, 1);
  EXPECT_EQ(o.figures.run.parts[FullScrollPart][Direct].samples, 0);
}

TEST_F(Trials, QuitWithTheWholeCyclesLeavesOutTheOneCutShort) {
  // Two cycles of paging, the second cut after its DIRECT trial: "quit 1" keeps cycle 1 alone.
  const std::string whole = passOf({"paging"}, 1);
  Pair p(passOf({"paging"}, 0) + whole + "pass paging\ngo 2\nnext\nquit 1\n");
  const RunOutcome o = run(p);
  ASSERT_TRUE(o.finished);
  const PartFigures& direct = o.figures.run.parts[PagingPart][Direct];
  ASSERT_EQ(direct.samples, 1) << "cycle 2's trial left out";
  EXPECT_EQ(direct.cycles[0], 1);
  EXPECT_GT(direct.micros[0], 0u);
  EXPECT_EQ(o.figures.run.parts[PagingPart][Bios].samples, 1);
  for (const char* said : {"quit x\n", "quit 12345\n", "quit -1\n", "quit \n"}) {
    Pair bad(said);
    EXPECT_TRUE(awaitPass(bad.program).empty());
    EXPECT_FALSE(bad.program.quit) << said << " is no command";
    EXPECT_EQ(bad.program.wholeCycles, -1) << said;
  }
}

TEST_F(Trials, AChannelThatBreaksCutsTheTrials) {
  Pair p(passOf({"paging"}, 0));  // no quit: the survey went away
  EXPECT_EQ(run(p).status, kRunTrialsCut);
}

}  // namespace
}  // namespace kombalt
