// --trace never writes over a file the user keeps: what it refuses is refused before the
// terminal is touched, and a trace that could not be written whole fails the run.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "pty_terminal.h"

namespace {

std::string text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kombalt-tracefile-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    if (!home_.empty()) {
      EXPECT_EQ(chdir(home_.c_str()), 0);
    }
    (void)!system(("rm -rf " + dir_).c_str());
  }
  // The test's own folder as the current one, until the test ends.
  void intoOwnFolder() {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    home_ = here;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  std::string home_;
  std::string path(const char* name) const { return dir_ + "/" + name; }

  // A batch run of one method with these arguments: its status, its standard error in `err`.
  int run(const std::vector<std::string>& extra, std::string& err, PtyTerminal& t) {
    t.stderrPath = path("stderr");
    std::vector<std::string> args{"--batch", "--repeat=1", "/BIOS"};
    args.insert(args.end(), extra.begin(), extra.end());
    t.start(exe_.c_str(), args);
    const int status = t.finish(120000);
    err = text(t.stderrPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The program and its test text copied into the test's own folder: a fault that writes over
  // the test text there harms nothing outside it.
  std::string ownProgram() {
    const std::string exe = KOMBALT_EXE, dir = exe.substr(0, exe.rfind('/') + 1);
    exe_ = path("kombalt");
    const std::string copy =
        "cp '" + exe + "' '" + exe_ + "' && cp '" + dir + "KOMBALT.$$$' '" + dir_ + "/'";
    EXPECT_EQ(system(copy.c_str()), 0) << copy;
    return path("KOMBALT.$$$");
  }
  std::string dir_;
  std::string exe_ = KOMBALT_EXE;
};

TEST_F(TraceFile, WhatItRefusesIsLeftAsItWasAndTheTerminalUntouched) {
  std::ofstream(path("notes")) << "a user's notes\n";
  std::ofstream(path("mine")) << "# kombalt trace is what I call this list\n";
  std::ofstream(path("earlier")) << "# kombalt trace 1.5.0: ...\n";
  ASSERT_EQ(symlink(path("earlier").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  // The run's own test text beside the program, and its report in the current directory.
  const std::string testText = ownProgram();
  const struct {
    std::vector<std::string> args;
    const char* file;  // what must stay as it was ("" for none)
    const char* why;
  } cases[] = {
      {{"--trace", path("notes")}, "notes", "is not an earlier trace"},
      {{"--trace", path("mine")}, "mine", "is not an earlier trace"},
      {{"--trace", path("link")}, "earlier", "symbolic link"},
      {{"--trace", path("fifo")}, "", "not a regular file"},
      {{"--trace", path("same"), "--json", path("same")}, "", "the --json file"},
      {{"--trace", dir_ + "/./same", "--json=" + path("same")}, "", "the --json file"},
      {{"--trace", testText}, testText.c_str(), "is not an earlier trace"},
      {{"--trace", "KOMBALT.RES"}, "", "report"},
  };
  // The runs' current folder is the test's own, so that the report a fault would write as the
  // trace lands there and nowhere else.
  intoOwnFolder();
  const bool hadReport = access("KOMBALT.RES", F_OK) == 0;
  for (const auto& c : cases) {
    const std::string file = !*c.file ? "" : *c.file == '/' ? c.file : path(c.file);
    const std::string before = file.empty() ? "" : text(file);
    PtyTerminal t;
    std::string err;
    EXPECT_EQ(run(c.args, err, t), 1) << c.args[1] << ": " << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_EQ(t.output, "") << "the terminal was touched";
    if (!file.empty()) {
      EXPECT_EQ(text(file), before) << file;
    }
    EXPECT_NE(access(path("same").c_str(), F_OK), 0) << "the refused trace was left behind";
    EXPECT_EQ(access("KOMBALT.RES", F_OK) == 0, hadReport) << "a trace left as the report";
  }
}

TEST_F(TraceFile, AnEarlierTraceIsReplacedAndANewOneStartsWithItsHeader) {
  std::ofstream(path("trace")) << "# kombalt trace 1.5.0: a line a write to the terminal: its "
                                  "time in us since the terminal was set up, its bytes, why it "
                                  "went\n1 us 2 bytes  end of step\n";
  PtyTerminal t;
  std::string err;
  ASSERT_EQ(run({"--trace", path("trace")}, err, t), 0) << err;
  const std::string got = text(path("trace"));
  EXPECT_EQ(got.rfind("# kombalt trace " KOMBALT_VERSION ": ", 0), 0u) << got.substr(0, 200);
  EXPECT_EQ(got.find("1.5.0"), std::string::npos) << "the earlier trace was not emptied";
  EXPECT_NE(got.find("first paint"), std::string::npos);
}

// Without a terminal nothing is traced, and the file it made for it goes again.
TEST_F(TraceFile, NoTerminalLeavesNoFile) {
  const std::string command = "setsid -w " KOMBALT_EXE " --batch --trace " + path("new") +
                              " </dev/null >/dev/null 2>" + path("stderr");
  const int status = system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << status << " " << text(path("stderr"));
  EXPECT_NE(access(path("new").c_str(), F_OK), 0);
}

// A file system that fills (here a file-size limit) makes the trace incomplete: the run failed.
TEST_F(TraceFile, ATraceThatCouldNotBeWrittenWholeFailsTheRun) {
  PtyTerminal t;
  t.stderrPath = path("stderr");
  t.start("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"", KOMBALT_EXE, "--batch",
                      "--repeat=1", "/BIOS", "--trace", path("trace")});
  const int status = t.finish(120000);
  const std::string err = text(path("stderr"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << err;
  EXPECT_NE(err.find("the trace is incomplete"), std::string::npos) << err;
}

// The trace's lines: each write's time from when the terminal was set up, its bytes as they
// went (the synchronized-output marks included), why it went; each line reaches the file as it
// is written, so that a run killed midway keeps what it traced.
struct TraceLine {
  unsigned long long micros, bytes;
  std::string why;
};

std::vector<TraceLine> traceLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<TraceLine> lines;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    TraceLine t{};
    char why[64] = {};
    if (sscanf(line.c_str(), "%llu us %llu bytes  %63[^\n]", &t.micros, &t.bytes, why) == 3)
      t.why = why, lines.push_back(t);
  }
  return lines;
}

TEST_F(TraceFile, AKeyWaitAndTheRestoreAreNamedAndTimesStartAtTheTerminal) {
  PtyTerminal t;
  t.quiet = true;
  t.start(KOMBALT_EXE, {"--trace", path("trace")});
  ASSERT_TRUE(t.runUntil([&] { return traceLines(path("trace")).size() >= 2; }, 30000));
  t.settle(300);
  t.type("\x1b");  // Escape at the opening prompt: declined
  const int status = t.finish(30000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::vector<TraceLine> lines = traceLines(path("trace"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front().why, "first paint");
  EXPECT_LT(lines.front().micros, 10000000u) << "not from when the terminal was set up";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const TraceLine& l) { return l.why == "waiting for a key"; }));
  // A terminal too small for any mode: what was drawn goes out with the restore.
  PtyTerminal small(10, 80);
  small.quiet = true;
  small.start(KOMBALT_EXE, {"--trace", path("small")});
  small.finish(30000);
  const std::vector<TraceLine> restored = traceLines(path("small"));
  ASSERT_FALSE(restored.empty());
  EXPECT_EQ(restored.back().why, "the terminal restored");
}

TEST_F(TraceFile, UnderSyncEachWriteCountsItsMarks) {
  PtyTerminal t;
  t.answerSync = true;
  std::string err;
  ASSERT_EQ(run({"--sync", "--trace", path("trace")}, err, t), 0) << err;
  const std::vector<TraceLine> lines = traceLines(path("trace"));
  ASSERT_FALSE(lines.empty());
  // The first paint is the output's first synchronized block, marks and all.
  const size_t begin = t.output.find("\x1b[?2026h");
  const size_t end = t.output.find("\x1b[?2026l", begin);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(lines.front().bytes, end + 8 - begin);
}

TEST_F(TraceFile, ARunKilledMidwayKeepsWhatItTraced) {
  PtyTerminal t;
  t.quiet = true;
  t.start(KOMBALT_EXE, {"--batch", "--repeat=20", "--trace", path("trace")});
  ASSERT_TRUE(t.runUntil([&] { return t.output.size() > 100000; }, 30000));
  kill(t.pid(), SIGKILL);
  t.finish(10000);
  EXPECT_GE(traceLines(path("trace")).size(), 3u);
}

}  // namespace
