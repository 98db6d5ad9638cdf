// Whole runs on the memory platform with a clock whose stamps are 1 ms apart: what the JSON
// carries, --repeat, and --comment against a comment typed at the box.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "bench/corpus.h"
#include "bench/driver.h"
#include "bench/paging_part.h"
#include "bench/part_table.h"
#include "bench/report.h"
#include "bench/run_settings.h"
#include "control/options.h"
#include "control/program.h"
#include "control/results_json.h"
#include "screen/shift_jis.h"
#include "support/test_machine.h"
#include "ui/menu.h"

namespace kombalt {
namespace {

using testing::sized;
using testing::sjis;
using testing::TestMachine;

class Run : public ::testing::Test {
 protected:
  TestMachine t{sized(25, 80)};
  testing::StampClock clock;
  testing::KeysWhenShown keys{t};
  RunSettings settings;
  RunOutcome outcome;
  void SetUp() override {
    t.m.clock = &clock;
    t.m.keySource = &keys;
    reportComment[0] = '\0';  // a process starts with it empty
  }
  void TearDown() override {
    skipMenuPauses(false);
    methodSelection = MethodSelection::Both;
  }
  int run(std::string method = "") {
    outcome = RunOutcome{};
    settings.methods = methodsOf(method);
    return programMain("kombalt", settings, outcome);
  }
  nlohmann::json json() const {
    return nlohmann::json::parse(resultsJson(outcome.figures, {"1.2.0", false, settings.repeat}));
  }
};

// Paging on 80 x 25: the characters of the ten screens' 23 lines, sixty times.
uint64_t pagingCharacters() {
  TestCorpus c{};
  buildCorpus(c, 80, dataFilePath);
  uint64_t perPass = 0;
  for (int k = 0; k < screensPerPass(24); ++k)
    for (int r = 1; r < 24; ++r) perPass += strlen(c.fullLine[k * 24 + r - 1]);
  releaseCorpus(c);
  return 60 * perPass;
}

TEST_F(Run, TheJsonOfABatchRunCarriesTheExactCounts) {
  settings.batch = true;
  ASSERT_EQ(run(), 0);
  ASSERT_TRUE(outcome.finished);
  const nlohmann::json j = json();
  EXPECT_EQ(j["program"], "kombalt");
  EXPECT_EQ(j["video_mode"], "03h");
  EXPECT_EQ(j["methods"], "both");
  EXPECT_EQ(j["drawing"], 2);
  EXPECT_EQ(j["date"].get<std::string>().substr(0, 19), "2026-12-20T09:05:00");
  EXPECT_EQ(j["repeat"], 1);
  const std::map<std::string, uint32_t> lines{{"paging", 13800},
                                              {"full_scroll", 465},
                                              {"stacked_scroll", 1960},
                                              {"side_by_side_scroll", 1864}};
  EXPECT_EQ(j["parts"].size(), partTable().size());
  for (const PartInfo& p : partTable()) {
    for (const char* m : {"direct", "bios"}) {
      SCOPED_TRACE(std::string(p.jsonName) + " " + m);
      const nlohmann::json& f = j["parts"][p.jsonName][m];
      EXPECT_EQ(f["lines"], lines.at(p.jsonName));
      EXPECT_EQ(f["samples_us"], nlohmann::json::array({1000}));
      EXPECT_EQ(f["median_us"], 1000);
      EXPECT_EQ(f["lines_per_second"], uint64_t(lines.at(p.jsonName)) * 1000);
    }
  }
  const uint64_t chars = pagingCharacters();
  EXPECT_EQ(j["parts"]["paging"]["direct"]["characters"], chars);
  EXPECT_EQ(j["parts"]["paging"]["bios"]["characters_per_second"], chars * 1000);
  // The box's line rate: the three scroll tests' lines over their three medians.
  EXPECT_EQ(j["result"]["direct"]["lines_per_second"], (465 + 1960 + 1864) * 1000000ull / 3000);
  EXPECT_EQ(j["result"]["bios"]["characters_per_second"], chars * 1000);
  EXPECT_EQ(j["stamps_at_terminal_answer"], true);
  // In batch mode the final screen lists the scroll tests on rows 17 to 19.
  EXPECT_EQ(testing::shownText(t, 17, 0, 18), "full-screen scroll");
  EXPECT_EQ(testing::shownText(t, 19, 0, 19), "side-by-side scroll");
  EXPECT_EQ(t.m.cursorRow, 20);
}

TEST_F(Run, TheJsonGivesTheWritersShareBusyAsAFractionAndWhatBoundedIt) {
  settings.batch = true;
  ASSERT_EQ(run(), 0);
  outcome.figures.run.parts[PagingPart][Direct].busy[0] = 925;  // thousandths
  outcome.figures.run.parts[PagingPart][Bios].busy[0] = 412;
  outcome.figures.run.parts[FullScrollPart][Bios].busy[0] = -1;
  const nlohmann::json j = json();
  EXPECT_DOUBLE_EQ(j["parts"]["paging"]["direct"]["busy"].get<double>(), 0.925);
  EXPECT_EQ(j["parts"]["paging"]["direct"]["bound"], "writer");
  EXPECT_DOUBLE_EQ(j["parts"]["paging"]["bios"]["busy"].get<double>(), 0.412);
  EXPECT_EQ(j["parts"]["paging"]["bios"]["bound"], "terminal");
  EXPECT_TRUE(j["parts"]["full_scroll"]["bios"]["busy"].is_null());
  EXPECT_TRUE(j["parts"]["full_scroll"]["bios"]["bound"].is_null());
}

TEST_F(Run, RepeatsRunEachPartAfterAWarmUpAndTakeTheMedian) {
  settings.batch = true;
  settings.repeat = 3;
  ASSERT_EQ(run("/bios"), 0);
  const nlohmann::json j = json();
  EXPECT_EQ(j["repeat"], 3);
  EXPECT_EQ(j["parts"]["stacked_scroll"]["bios"]["samples_us"],
            nlohmann::json::array({1000, 1000, 1000}));
  EXPECT_EQ(j["parts"]["stacked_scroll"]["bios"]["lines"], 1960) << "the count of one repetition";
  EXPECT_TRUE(j["parts"]["paging"]["direct"].is_null()) << "a method that did not run";
  EXPECT_TRUE(j["result"]["direct"].is_null()) << "null in the result as in the parts";
  EXPECT_EQ(j["result"]["bios"]["lines_per_second"], (465 + 1960 + 1864) * 1000000ull / 3000);
  // The lines below the boxes name the method that ran, and no other.
  const std::string line = testing::shownText(t, 17, 0, 80);
  EXPECT_EQ(line.substr(0, 18), "full-screen scroll");
  EXPECT_NE(line.find("BIOS"), std::string::npos) << line;
  EXPECT_EQ(line.find("DIRECT"), std::string::npos) << line;
}

// The method argument of the run names the methods in the JSON.
TEST_F(Run, TheJsonNamesTheMethodsTheRunMeasured) {
  settings.batch = true;
  for (const auto& [argument, name] :
       {std::pair{"/vram", "direct"}, std::pair{"/BIOS", "bios"}, std::pair{"/VRAM2", "both"}}) {
    SCOPED_TRACE(argument);
    ASSERT_EQ(run(argument), 0);
    EXPECT_EQ(json()["methods"], name);
  }
}

// Samples that differ: the median, least and most of each part are its own, the rates come
// from the median, and the bytes a run are one repetition's.
TEST_F(Run, TheSpreadOfAPartComesFromItsSamples) {
  settings.batch = true;
  settings.repeat = 3;
  clock.growth = 1000;
  clock.atRead = [this](int stamp, uint64_t&) {
    if (stamp % 2 == 0) t.m.terminal.bytesWritten += 700;  // what each repetition sent
  };
  ASSERT_EQ(run("/vram"), 0);
  const nlohmann::json j = json();
  const nlohmann::json& f = j["parts"]["full_scroll"]["direct"];
  const std::vector<uint64_t> samples = f["samples_us"];
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_LT(samples[0], samples[1]);
  EXPECT_LT(samples[1], samples[2]);
  EXPECT_EQ(f["min_us"], samples[0]);
  EXPECT_EQ(f["median_us"], samples[1]);
  EXPECT_EQ(f["max_us"], samples[2]);
  EXPECT_EQ(f["lines_per_second"], 465 * 1000000 / samples[1]);
  const nlohmann::json& paging = j["parts"]["paging"]["direct"];
  EXPECT_EQ(paging["characters_per_second"],
            paging["characters"].get<uint64_t>() * 1000000 / paging["median_us"].get<uint64_t>());
  EXPECT_EQ(f["bytes"], 3 * 700);
  EXPECT_EQ(f["bytes_per_run"], 700);
}

// --min-time: each part repeated until its repetitions add up to the time and number at least
// 6, at most 100; the JSON says which rule ran and how many each part got. (Every sample of
// this clock lasts 1 ms.)
TEST_F(Run, MinTimeRepeatsUntilTheRepetitionsAddUp) {
  settings.batch = true;
  for (const auto& [ms, expected] : {std::pair{2, 6}, std::pair{9, 9}, std::pair{500, 100}}) {
    SCOPED_TRACE(ms);
    settings.minTimeMs = ms;
    ASSERT_EQ(run("/bios"), 0);
    const nlohmann::json j =
        nlohmann::json::parse(resultsJson(outcome.figures, {"1.4.0", false, 1, false, "", 0, ms}));
    EXPECT_TRUE(j["repeat"].is_null());
    EXPECT_EQ(j["min_time_ms"], ms);
    for (const auto& [name, part] : j["parts"].items()) {
      EXPECT_EQ(part["bios"]["repetitions"], expected) << name;
      EXPECT_EQ(part["bios"]["samples_us"].size(), size_t(expected)) << name;
    }
  }
}

// The time of every display request, on the run's microsecond clock.
class RequestTimes final : public platform::Display {
 public:
  explicit RequestTimes(const testing::StampClock& clock) : clock_(clock) {}
  std::vector<uint64_t> at;
  void showCells(const platform::Machine&, int, int, platform::Source) override {
    at.push_back(clock_.micros);
  }
  void scrollWindow(const platform::Machine&, const platform::ScrollWindow&) override {
    at.push_back(clock_.micros);
  }
  void paletteChanged(const platform::Machine&, int) override {}

 private:
  const testing::StampClock& clock_;
};

// --settle: each counted repetition's stamps are in the JSON; nothing is drawn in the settle
// before a start stamp or after an end stamp, and no duration holds any of it.
TEST_F(Run, TheSettleTimeHoldsNothingAndTheStampsAreWritten) {
  settings.batch = true;
  settings.repeat = 3;
  settings.settleMs = 300;
  RequestTimes requests(clock);
  t.m.displays.push_back(&requests);
  ASSERT_EQ(run("/bios"), 0);
  const nlohmann::json j =
      nlohmann::json::parse(resultsJson(outcome.figures, {"1.4.0", false, 3, false, "", 300}));
  EXPECT_EQ(j["settle_ms"], 300);
  for (const auto& [name, part] : j["parts"].items()) {
    SCOPED_TRACE(name);
    const nlohmann::json& f = part["bios"];
    ASSERT_EQ(f["stamps_us"].size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      const uint64_t start = f["stamps_us"][k][0], end = f["stamps_us"][k][1];
      EXPECT_EQ(end - start, f["samples_us"][k].get<uint64_t>());
      EXPECT_EQ(end - start, 1000u) << "the settle is in no duration";
      for (uint64_t when : requests.at) {
        EXPECT_FALSE(when > end && when < end + 300000) << "drawn " << when - end << " us after";
        EXPECT_FALSE(when < start && when > start - 300000)
            << "drawn " << start - when << " us before";
      }
    }
  }
}

// What the terminal said of itself, each in its own field.
TEST_F(Run, TheJsonSaysWhatTheTerminalSaidOfItself) {
  settings.batch = true;
  TerminalFacts& info = t.m.terminal;
  info.present = info.probeAnswered = info.widthKnown = true;
  info.leftRightMargins = true;
  info.wideAmbiguous = false;
  info.synchronizedOutput = true;  // it has mode 2026, but the run did not use it
  info.synchronizedUsed = false;
  info.roundTripMicros = 1234;
  ASSERT_EQ(run("/bios"), 0);
  nlohmann::json j = json();
  EXPECT_EQ(j["terminal"]["left_right_margins"], true);
  EXPECT_EQ(j["terminal"]["wide_ambiguous"], false);
  EXPECT_EQ(j["terminal"]["synchronized_output"], true);
  EXPECT_EQ(j["terminal"]["probe_answered"], true);
  EXPECT_EQ(j["sync"], nlohmann::json({{"requested", false}, {"used", false}}));
  EXPECT_EQ(j["barrier_round_trip_us"], 1234);
  EXPECT_EQ(j["drawn_for_unknown_width"], false);
  EXPECT_TRUE(j["unanswered_stamp"].is_null());
  // The width probe unanswered: the width is unknown, not narrow, and the run says how it drew.
  info.widthKnown = info.probeAnswered = false;
  info.roundTripMicros = -1;
  ASSERT_EQ(run("/bios"), 0);
  j = json();
  EXPECT_TRUE(j["terminal"]["wide_ambiguous"].is_null());
  EXPECT_EQ(j["drawn_for_unknown_width"], true);
  EXPECT_EQ(j["terminal"]["probe_answered"], false);
  EXPECT_TRUE(j["barrier_round_trip_us"].is_null());
}

// A repetition over which the terminal was resized, or the program stopped and continued, is
// marked, and every figure of the run (the part's median and spread, the result box's rates) is
// taken as if it had not been.
TEST_F(Run, ADisturbedRepetitionIsMarkedAndLeftOutOfEveryMedian) {
  settings.batch = true;
  settings.repeat = 3;
  ASSERT_EQ(run("/vram"), 0);
  const nlohmann::json calm = json();
  for (const char* what : {"resized", "stopped"}) {
    SCOPED_TRACE(what);
    // Stamp 4 ends the first counted repetition of the first part (2 is the warm-up's end).
    clock.stamps = 0;
    clock.atRead = [this, what](int stamp, uint64_t& micros) {
      if (stamp != 4) return;
      ++(what[0] == 'r' ? t.m.terminal.resized : t.m.terminal.stopped);
      micros += 50000;
    };
    ASSERT_EQ(run("/vram"), 0);
    const nlohmann::json j = json();
    const nlohmann::json& paging = j["parts"]["paging"]["direct"];
    EXPECT_EQ(paging["samples_us"], nlohmann::json::array({51000, 1000, 1000}));
    EXPECT_EQ(paging["disturbed"], nlohmann::json::array({what, nullptr, nullptr}));
    EXPECT_EQ(paging["median_us"], 1000);
    EXPECT_EQ(paging["max_us"], 1000);
    EXPECT_EQ(paging["stddev_us"], 0.0);
    EXPECT_EQ(j["parts"]["full_scroll"]["direct"]["disturbed"],
              nlohmann::json::parse("[null, null, null]"));
    EXPECT_EQ(j["result"], calm["result"]) << "the result box took the same medians";
  }
}

// A stamp whose answer did not come: its sample is marked, every later one is timed by write()
// and never shares a median with the samples timed at the answers.
TEST_F(Run, AfterAnUnansweredStampTheRunIsTimedByWriteApart) {
  settings.batch = true;
  settings.repeat = 3;
  // Stamp 14 ends the second counted repetition of the full-screen scroll (paging's warm-up and
  // three repetitions take eight stamps, its own warm-up two more): its sample takes 700 us, and
  // the ones timed by write() after it 400 us.
  clock.atRead = [this](int stamp, uint64_t& micros) {
    if (stamp == 14) ++t.m.terminal.unanswered, micros -= 300;  // taken at the drain
    if (stamp > 14) micros -= 600;
  };
  ASSERT_EQ(run("/vram"), 0);
  const nlohmann::json j = json();
  const nlohmann::json& full = j["parts"]["full_scroll"]["direct"];
  EXPECT_EQ(full["disturbed"], nlohmann::json::array({nullptr, "unanswered", "timed_by_write"}));
  EXPECT_EQ(full["median_us"], 1000) << "the sample timed at the answers stands alone";
  const nlohmann::json& stacked = j["parts"]["stacked_scroll"]["direct"];
  EXPECT_EQ(stacked["disturbed"],
            nlohmann::json::array({"timed_by_write", "timed_by_write", "timed_by_write"}));
  EXPECT_EQ(stacked["median_us"], 400);
  EXPECT_EQ(j["unanswered_stamp"],
            nlohmann::json({{"part", "full_scroll"}, {"method", "direct"}, {"sample", 1}}));
  EXPECT_EQ(j["stamps_at_terminal_answer"], false);
  EXPECT_EQ(j["barrier"], "status") << "the barrier is what the stamps asked for";
}

// The label names the run on charts: the one given (outside input, made valid UTF-8), else the
// terminal's identity and size.
TEST_F(Run, TheJsonCarriesTheLabel) {
  settings.batch = true;
  ASSERT_EQ(run("/bios"), 0);
  outcome.figures.terminal.term = "xterm-256color";
  outcome.figures.terminal.columns = 80, outcome.figures.terminal.rows = 25;
  EXPECT_EQ(json()["label"], "xterm-256color 80x25");
  outcome.figures.terminal.version = "XTerm(390)";
  EXPECT_EQ(json()["label"], "XTerm(390) 80x25");
  const JsonContext labelled{"1.2.0", false, 1, true, "st <12pt> \xff|"};
  EXPECT_EQ(nlohmann::json::parse(resultsJson(outcome.figures, labelled))["label"],
            "st <12pt> \xef\xbf\xbd|");
  EXPECT_EQ(json()["barrier"], "status");
  outcome.figures.terminal.barrier = Barrier::Cursor;
  EXPECT_EQ(json()["barrier"], "cursor");
  EXPECT_EQ(json()["stamps_at_terminal_answer"], true);
  outcome.figures.terminal.barrier = Barrier::None;
  EXPECT_EQ(json()["stamps_at_terminal_answer"], false);
}

// --comment in batch mode writes the report an interactive run writes with the same comment.
TEST_F(Run, ACommentFromTheCommandLineGivesTheSameReport) {
  const std::string utf8 = "端末テスト ＡＢＣ 100% done";
  char dir[] = "/tmp/kombalt-comment-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char cwd[4096];
  const std::string previous = getcwd(cwd, sizeof cwd);
  ASSERT_EQ(chdir(dir), 0);
  auto report = [] {
    std::ifstream in("KOMBALT.RES", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    unlink("KOMBALT.RES");
    return text;
  };
  keys.add("OK? YES NO", {0x1C, 0x0D});
  keys.add(sjis("その他のキーで終了"), {0x21, 'F'});
  const std::string typed = sjis(utf8);
  keys.add(sjis("コメント"), {0, uint8_t(typed[0])});
  for (size_t i = 1; i < typed.size(); ++i) keys.add("", {0, uint8_t(typed[i])});
  keys.add("", {0x1C, 0x0D});
  ASSERT_EQ(run(), 0);
  const std::string interactive = report();

  TestMachine again(sized(25, 80));
  testing::StampClock clock2;
  again.m.clock = &clock2;
  reportComment[0] = '\0';
  settings.batch = true;
  settings.hasComment = true;
  settings.comment = cutLikeTheEditor(shiftJisFromUtf8(utf8));
  ASSERT_EQ(run(), 0);
  const std::string batch = report();
  (void)!chdir(previous.c_str());
  rmdir(dir);
  EXPECT_NE(interactive.find(typed + "\r\n\n"), std::string::npos);
  EXPECT_EQ(batch, interactive);
}

// A comment of 41 bytes (39 ASCII and a double-byte character at the 40th) reaches the report
// whole.
TEST_F(Run, ACommentOfFortyOneBytesReachesTheReportWhole) {
  char dir[] = "/tmp/kombalt-comment-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char cwd[4096];
  const std::string previous = getcwd(cwd, sizeof cwd);
  ASSERT_EQ(chdir(dir), 0);
  settings.batch = true;
  settings.hasComment = true;
  const std::string comment = std::string(39, 'c') + sjis("漢");
  settings.comment = cutLikeTheEditor(shiftJisFromUtf8(std::string(39, 'c') + "漢字"));
  const int status = run();
  std::ifstream in("KOMBALT.RES", std::ios::binary);
  const std::string report{std::istreambuf_iterator<char>(in), {}};
  unlink("KOMBALT.RES");
  (void)!chdir(previous.c_str());
  rmdir(dir);
  ASSERT_EQ(status, 0);
  EXPECT_NE(report.find("\r\n\n" + comment + "\r\n\n"), std::string::npos) << report;
}

// A JSON file that cannot take the whole line keeps the lines it had; a pipe takes the line as it
// is, with no lock and nothing taken back.
// Local time as it was on the run's day: summer time in July, none in December.
TEST(JsonDate, TheOffsetIsTheOneLocalTimeHadThatDay) {
  const char* saved = getenv("TZ");
  const std::string before = saved ? saved : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  BenchRun run{};
  run.runDate.year = 2026, run.runDate.month = 7, run.runDate.day = 15;
  run.runTime.hour = 12, run.runTime.minute = 0, run.runTime.second = 0;
  EXPECT_EQ(isoDate(run), "2026-07-15T12:00:00+02:00");
  run.runDate.month = 12, run.runDate.day = 20;
  EXPECT_EQ(isoDate(run), "2026-12-20T12:00:00+01:00");
  if (saved)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(JsonFile, KeepsWholeLinesOnly) {
  char dir[] = "/tmp/kombalt-json-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/out.jsonl";
  const Result<> first = appendJsonLine(path, "{\"run\":1}");
  ASSERT_TRUE(first) << first.reason();
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 20;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const Result<> written = appendJsonLine(path, "{\"run\":2,\"more\":\"than fits\"}");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(written);
  EXPECT_EQ(written.reason(), path + ": File too large");
  std::ifstream in(path);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text, "{\"run\":1}\n") << "a part of the second line stayed";
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const Result<> piped = appendJsonLine("/dev/fd/" + std::to_string(pipeFds[1]), "{\"run\":3}");
  EXPECT_TRUE(piped) << piped.reason();
  char buf[32] = {};
  EXPECT_EQ(read(pipeFds[0], buf, sizeof buf - 1), 10);
  EXPECT_STREQ(buf, "{\"run\":3}\n");
  close(pipeFds[0]);
  close(pipeFds[1]);
  (void)!system(("rm -rf " + std::string(dir)).c_str());
}

}  // namespace
}  // namespace kombalt
