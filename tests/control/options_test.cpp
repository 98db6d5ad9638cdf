#include "control/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/timed_part.h"
#include "support/test_machine.h"

namespace kombalt {
namespace {

struct OptionCase {
  const char* name;
  std::vector<const char*> args;
  bool ok;
  std::string error;
  Options expected;
};

Result<Options> parse(std::vector<const char*> args) {
  args.insert(args.begin(), "kombalt");
  return parseOptions(int(args.size()), args.data());
}

Options with(void (*set)(Options&)) {
  Options o;
  set(o);
  return o;
}

TEST(Options, LongOptionsAnywhereAndTheMethodArgument) {
  const OptionCase cases[] = {
      {"none", {}, true, "", {}},
      {"batch", {"--batch"}, true, "", with([](Options& o) { o.batch = true; })},
      {"sync", {"--sync"}, true, "", with([](Options& o) { o.sync = true; })},
      {"repeat", {"--repeat", "3"}, true, "", with([](Options& o) { o.repeat = 3; })},
      {"repeat=", {"--repeat=100"}, true, "", with([](Options& o) { o.repeat = 100; })},
      {"min-time", {"--min-time", "500"}, true, "", with([](Options& o) { o.minTimeMs = 500; })},
      {"settle", {"--settle=300"}, true, "", with([](Options& o) { o.settleMs = 300; })},
      {"min-time and repeat",
       {"--repeat", "5", "--min-time=500"},
       false,
       "--repeat and --min-time: give one rule for the repetitions, not both",
       {}},
      {"min-time 0",
       {"--min-time", "0"},
       false,
       "--min-time: '0' is not a number of milliseconds from 1 to 60000",
       {}},
      {"settle too long",
       {"--settle", "10001"},
       false,
       "--settle: '10001' is not a number of milliseconds from 0 to 10000",
       {}},
      {"json", {"--json", "out.jsonl"}, true, "", with([](Options& o) {
         o.hasJson = true, o.json = "out.jsonl";
       })},
      {"json -", {"--json=-"}, true, "", with([](Options& o) { o.hasJson = true, o.json = "-"; })},
      {"comment", {"--comment", "端末 100%"}, true, "", with([](Options& o) {
         o.hasComment = true, o.comment = "端末 100%";
       })},
      {"label", {"--label=xterm 12pt"}, true, "", with([](Options& o) {
         o.hasLabel = true, o.label = "xterm 12pt";
       })},
      {"label empty", {"--label", ""}, false, "--label: needs a text", {}},
      {"all around /BIOS",
       {"--batch", "/BIOS", "--repeat", "2", "--json=x", "/VRAM"},
       true,
       "",
       with([](Options& o) {
         o.batch = true, o.repeat = 2, o.hasJson = true, o.json = "x";
         o.arguments = {"/BIOS", "/VRAM"};
       })},
      {"-- ends them", {"--", "--batch"}, true, "", with([](Options& o) {
         o.arguments = {"--batch"};
       })},
      {"one dash is no option", {"-BIOS"}, true, "", with([](Options& o) {
         o.arguments = {"-BIOS"};
       })},
      {"help", {"--help"}, true, "", with([](Options& o) { o.help = true; })},
      {"-h", {"-h"}, true, "", with([](Options& o) { o.help = true, o.arguments = {"-h"}; })},
      {"/?", {"/?"}, true, "", with([](Options& o) { o.help = true, o.arguments = {"/?"}; })},
      {"version", {"--version"}, true, "", with([](Options& o) { o.version = true; })},
      {"-v", {"-v"}, true, "", with([](Options& o) { o.version = true, o.arguments = {"-v"}; })},
      {"-V", {"-V"}, true, "", with([](Options& o) { o.version = true, o.arguments = {"-V"}; })},
      {"-x measures both", {"-x"}, true, "", with([](Options& o) { o.arguments = {"-x"}; })},
      {"-v second is no version", {"/BIOS", "-v"}, true, "", with([](Options& o) {
         o.arguments = {"/BIOS", "-v"}, o.methods = MethodSelection::BiosOnly;
       })},
      {"repeat 0", {"--repeat", "0"}, false, "--repeat: \'0\' is not a number from 1 to 100", {}},
      {"repeat x", {"--repeat", "x"}, false, "--repeat: \'x\' is not a number from 1 to 100", {}},
      {"repeat 101",
       {"--repeat=101"},
       false,
       "--repeat: \'101\' is not a number from 1 to 100",
       {}},
      {"json without a file", {"--json"}, false, "--json: needs a value", {}},
      {"json empty",
       {"--json="},
       false,
       "--json: needs a file name (or - for standard output)",
       {}},
      {"a trace without a file", {"--trace="}, false, "--trace: needs a file name", {}},
      {"a trace", {"--trace", "t.log"}, true, "", with([](Options& o) {
         o.hasTrace = true;
         o.trace = "t.log";
       })},
      {"trials", {"--trials", "/tmp/s/k.sock"}, true, "", with([](Options& o) {
         o.hasTrials = true;
         o.trials = "/tmp/s/k.sock";
       })},
      {"trials with a rule of repetitions",
       {"--trials=/tmp/s", "--repeat", "3"},
       false,
       "--trials: the survey says when each trial goes and waits for the window itself; it "
       "takes no --repeat, --min-time, --settle or --comment",
       {}},
      {"trials with a settle",
       {"--settle", "50", "--trials=/tmp/s"},
       false,
       "--trials: the survey says when each trial goes and waits for the window itself; it "
       "takes no --repeat, --min-time, --settle or --comment",
       {}},
      {"unknown", {"--fast"}, false, "unknown option '--fast'", {}},
      {"a value for a flag", {"--batch=yes"}, false, "--batch: takes no value", {}},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Options> p = parse(c.args);
    EXPECT_EQ(p.ok(), c.ok);
    EXPECT_EQ(p.reason(), c.error);
    if (!c.ok) continue;
    const Options& o = p.value();
    const Options& e = c.expected;
    EXPECT_EQ(o.batch, e.batch);
    EXPECT_EQ(o.sync, e.sync);
    EXPECT_EQ(o.repeat, e.repeat);
    EXPECT_EQ(o.minTimeMs, e.minTimeMs);
    EXPECT_EQ(o.settleMs, e.settleMs);
    EXPECT_EQ(o.hasJson, e.hasJson);
    EXPECT_EQ(o.hasTrace, e.hasTrace);
    EXPECT_EQ(o.trace, e.trace);
    EXPECT_EQ(o.hasTrials, e.hasTrials);
    EXPECT_EQ(o.trials, e.trials);
    EXPECT_EQ(o.json, e.json);
    EXPECT_EQ(o.hasComment, e.hasComment);
    EXPECT_EQ(o.comment, e.comment);
    EXPECT_EQ(o.hasLabel, e.hasLabel);
    EXPECT_EQ(o.label, e.label);
    EXPECT_EQ(o.help, e.help);
    EXPECT_EQ(o.version, e.version);
    EXPECT_EQ(o.arguments, e.arguments);
  }
}

TEST(Options, AMethodArgumentThatLooksLikeALongOption) {
  const struct {
    const char* argument;
    const char* meant;
  } cases[] = {{"-batch", "--batch"},
               {"-json=x", "--json"},
               {"-no-margins", "--no-margins"},
               {"-BIOS", ""},
               {"-b", ""},
               {"--batch", ""},
               {"/batch", ""},
               {"-", ""},
               {"-bogus", ""}};
  for (const auto& c : cases) EXPECT_EQ(longOptionLike(c.argument), c.meant) << c.argument;
}

TEST(Options, TheUsageNamesEveryOption) {
  for (const char* name :
       {"--batch", "--comment", "--repeat", "--min-time", "--settle", "--json", "--label", "--sync",
        "--help", "--version", "/BIOS", "/VRAM", "Exit status"})
    EXPECT_NE(usageText().find(name), std::string::npos) << name;
  EXPECT_NE(usageText().find("(1 to 100)"), std::string::npos) << "the limit of --repeat";
}

TEST(Options, ACommentIsCutAsTheLineEditorWould) {
  using testing::sjis;
  EXPECT_EQ(cutLikeTheEditor(std::string(45, 'a')), std::string(40, 'a'));
  EXPECT_EQ(cutLikeTheEditor(std::string(39, 'a') + sjis("漢字")),
            std::string(39, 'a') + sjis("漢"))
      << "a double-byte character at the 40th byte makes 41";
  EXPECT_EQ(cutLikeTheEditor(std::string(40, 'a') + sjis("漢")), std::string(40, 'a'));
  EXPECT_EQ(cutLikeTheEditor("line one\nline two"), "line one");
  EXPECT_EQ(cutLikeTheEditor("before\x7f"
                             "after"),
            "before")
      << "DEL ends it too";
  EXPECT_EQ(cutLikeTheEditor("100% %s"), "100% %s");
}

}  // namespace
}  // namespace kombalt
