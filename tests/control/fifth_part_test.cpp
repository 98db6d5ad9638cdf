// A fifth timed part, of the tests' own, added to the part table and nothing else: a scripted
// whole run times it for both methods, and its figures reach the run's figures, the summary and
// the JSON, without counting toward the result box's rates. Its own binary, so that no other
// suite sees five parts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bench/driver.h"
#include "bench/run_settings.h"
#include "control/program.h"
#include "control/results_json.h"
#include "control/run_summary.h"
#include "half_scroll_part.h"
#include "support/test_machine.h"

namespace kombalt {
namespace {

const bool kAdded = addPart(testing::halfScrollRow());
constexpr Part kHalf = Part(kPartCount);

class FifthPart : public ::testing::Test {
 protected:
  testing::TestMachine t{testing::sized(25, 80)};
  testing::StampClock clock;
  testing::KeysWhenShown keys{t};
  RunSettings settings;
  RunOutcome outcome;
  void SetUp() override {
    ASSERT_TRUE(kAdded);
    t.m.clock = &clock;
    t.m.keySource = &keys;
    settings.batch = true;
    ASSERT_EQ(programMain("kombalt", settings, outcome), 0);
    ASSERT_TRUE(outcome.finished);
  }
};

TEST_F(FifthPart, IsTimedForBothMethodsAndLeftOutOfTheResultBox) {
  const BenchRun& run = outcome.figures.run;
  uint32_t programLines[2] = {0, 0};
  for (const PartInfo& p : partTable())
    for (Method m : {Direct, Bios}) {
      EXPECT_EQ(run.parts[p.part][m].samples, 1) << p.title << " " << m;
      if (p.scrollRate) programLines[m] += run.parts[p.part][m].counts.lines;
    }
  for (Method m : {Direct, Bios}) {
    EXPECT_EQ(run.parts[kHalf][m].counts.lines, uint32_t(testing::kHalfScrollSteps));
    EXPECT_EQ(run.lineCount[m], programLines[m]) << "the box's lines are the program's parts'";
  }
  EXPECT_FALSE(addPart(testing::halfScrollRow())) << "a second part added";
}

TEST_F(FifthPart, StandsInTheSummaryCutToItsColumnWithItsFiguresAligned) {
  const std::vector<std::string> lines = runSummary(outcome.figures);
  const auto line = [&](const std::string& start) {
    for (const std::string& l : lines)
      if (l.rfind(start, 0) == 0) return l;
    return std::string("no line starting \"" + start + "\"");
  };
  const std::string half = line("kombalt: half-screen scroll");
  EXPECT_EQ(half.substr(0, 29), "kombalt: half-screen scroll, ");
  EXPECT_EQ(half.size(), line("kombalt: paging").size()) << half;
  EXPECT_EQ(half.find_first_not_of(' ', 29), line("kombalt: paging").find_first_not_of(' ', 29));
}

TEST_F(FifthPart, HasItsFiguresInTheJson) {
  const nlohmann::json j = nlohmann::json::parse(resultsJson(outcome.figures, {"1.2.0", false, 1}));
  for (const char* m : {"direct", "bios"}) {
    const nlohmann::json& f = j["parts"]["half_scroll"][m];
    EXPECT_EQ(f["lines"], testing::kHalfScrollSteps) << m;
    EXPECT_EQ(f["samples_us"].size(), 1u) << m;
  }
  EXPECT_EQ(j["parts"].size(), 5u);
}

}  // namespace
}  // namespace kombalt
