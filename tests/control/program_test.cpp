#include "control/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "bench/driver.h"
#include "bench/part_table.h"
#include "bench/report.h"
#include "bench/saved_palette.h"
#include "control/options.h"
#include "screen/bios_text.h"
#include "screen/screen_context.h"
#include "support/test_machine.h"
#include "ui/menu.h"

namespace kombalt {
namespace {

using testing::shownText;
using testing::sized;
using testing::sjis;
using testing::TestMachine;

// Runs the entry as the program's main does, its settings from the command line; past the mode
// gate the opening prompt is declined with Escape, which ends the process through the abort
// screen (-2 here).
int runEntry(std::vector<std::string> args, TestMachine* t = nullptr) {
  RunOutcome outcome;
  if (t) t->keys.add({platform::scan::kEscape, 0x1B});
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const Result<Options> options = parseOptions(int(argv.size()), argv.data());
  EXPECT_TRUE(options) << options.reason();
  RunSettings settings;
  settings.methods = options.value().methods;
  try {
    return programMain(args[0], settings, outcome);
  } catch (const platform::ExitCalled& e) {
    return e.status == 0 ? -2 : e.status;
  }
}

TEST(MethodOption, IsUpperCasedAndComparedWhole) {
  const std::pair<std::vector<std::string>, MethodSelection> cases[] = {
      {{"kombalt"}, MethodSelection::Both},
      {{"kombalt", "/vram"}, MethodSelection::VramOnly},
      {{"kombalt", "/Bios"}, MethodSelection::BiosOnly},
      {{"kombalt", "/BIOS"}, MethodSelection::BiosOnly},
      {{"kombalt", "/vRaM"}, MethodSelection::VramOnly},
      {{"kombalt", "/BIOS2"}, MethodSelection::Both},
      {{"kombalt", "/VRAM2"}, MethodSelection::Both},
      {{"kombalt", "/VRA"}, MethodSelection::Both},
      {{"kombalt", "-BIOS"}, MethodSelection::Both},
      {{"kombalt", "/VRAM", "/BIOS"}, MethodSelection::VramOnly},
      {{"kombalt", "--batch", "/bios"}, MethodSelection::BiosOnly},
      {{"kombalt", ""}, MethodSelection::Both},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(args.size() > 1 ? args.back() : "(none)");
    TestMachine t(sized(25, 80));
    EXPECT_EQ(runEntry(args, &t), -2);
    EXPECT_EQ(methodSelection, expected);
  }
}

TEST(DataFilePath, IsTheExecutablesDirectoryOfAnyLength) {
  EXPECT_EQ(buildDataFilePath("/opt/k/bin/kombalt"), "/opt/k/bin/KOMBALT.$$$");
  EXPECT_EQ(buildDataFilePath("kombalt"), "KOMBALT.$$$");
  const std::string deep = "/" + std::string(300, 'd') + "/kombalt";
  EXPECT_EQ(buildDataFilePath(deep), "/" + std::string(300, 'd') + "/KOMBALT.$$$");
}

TEST(DataFilePath, EntryTakesTheRunningExecutableNotArgvZero) {
  TestMachine t(sized(25, 80));
  runEntry({"some-name-on-path"}, &t);
  const std::string exe = executablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(dataFilePath, exe.substr(0, exe.rfind('/') + 1) + "KOMBALT.$$$");
}

// --version says whether the test text is there and can be read.
TEST(DataFilePath, TheStateOfTheTestText) {
  char dir[] = "/tmp/kombalt-text-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/KOMBALT.$$$";
  EXPECT_EQ(testTextState(path), "missing");
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_EQ(testTextState(path), "cannot be read: Is a directory");
  ASSERT_EQ(rmdir(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  EXPECT_EQ(testTextState(path), "cannot be read: not a regular file");
  ASSERT_EQ(unlink(path.c_str()), 0);
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("line\n", f);
  fclose(f);
  EXPECT_EQ(testTextState(path), "present");
  if (geteuid() != 0) {  // root reads any file
    chmod(path.c_str(), 0);
    EXPECT_EQ(testTextState(path), "cannot be read: Permission denied");
  }
  unlink(path.c_str());
  rmdir(dir);
}

TEST(ModeGate, RefusesAnUnsupportedModeWithTwoLines) {
  auto config = sized(25, 80);
  config.videoMode = 0x07;
  TestMachine t(config);
  EXPECT_EQ(runEntry({"kombalt"}) & 0xFF, 255);
  const std::string line0 = "KOMBALT can't run without video-mode 03h/70h/71h/73h.";
  for (size_t i = 0; i < line0.size(); ++i) {
    ASSERT_EQ(t.shownChar(0, int(i)), uint8_t(line0[i])) << i;
    ASSERT_EQ(t.shownAttr(0, int(i)), 0x0F) << i;
  }
  const std::string line1 = "Video mode now=07h";
  for (size_t i = 0; i < line1.size(); ++i) ASSERT_EQ(t.shownChar(1, int(i)), uint8_t(line1[i]));
  EXPECT_EQ(t.shownChar(1, int(line1.size())), ' ');
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t.m.dac[i], platform::vgaDefaultDac(i)) << "palette";
}

TEST(ModeGate, AcceptsTheFourModes) {
  for (uint8_t mode : {0x03, 0x70, 0x71, 0x73}) {
    auto config = sized(25, 80);
    config.videoMode = mode;
    TestMachine t(config);
    EXPECT_EQ(runEntry({"kombalt"}, &t), -2) << int(mode) << ": the run did not start";
    EXPECT_EQ(testing::shownSjis(t, 1, 0, 20), testing::SjisText{sjis("実行を中止しました。")});
  }
}

class AbortScreen : public ::testing::Test {
 protected:
  TestMachine t{sized(25, 80)};
  testing::TickRecorder log{t.clock};
  void SetUp() override {
    t.clock.microsPerRead = 25;
    t.clock.ticks = 500;
    setDacColor(getPaletteRegister(1), 0, 0, 0x16);  // the run's darker blue
    savedPalette = SavedPalette{1, 0, 0, 42};
    setAbortHandler(abortRun);
    resetAbortPath();  // an interactive run's abort, whatever ran before in this process
    skipMenuPauses(false);
    t.m.displays.push_back(&log);
  }
  void expectAbortScreen() {
    EXPECT_EQ(t.exit.calls, 1);
    EXPECT_EQ(t.exit.lastStatus, 0);
    EXPECT_EQ(t.m.dac[1], (platform::Rgb6{0, 0, 42})) << "the palette was not put back";
    const std::string title = "V-text bench mark KOMBALT Ver. 1.2 by M.Quellbar";
    const std::string aborted = sjis("実行を中止しました。");
    EXPECT_EQ(shownText(t, 0, 0, int(title.size()) + 1), title + " ");
    EXPECT_EQ(shownText(t, 1, 0, int(aborted.size()) + 1), aborted + " ");
    for (int c = 0; c < int(title.size()); ++c) EXPECT_EQ(t.shownAttr(0, c), 0x0F) << c;
    for (int c = 0; c < int(aborted.size()); ++c) EXPECT_EQ(t.shownAttr(1, c), 0x0F) << c;
    for (int r = 2; r < 25; ++r) EXPECT_EQ(shownText(t, r, 0, 80), std::string(80, ' ')) << r;
    EXPECT_EQ(t.m.cursorRow, 2);
    EXPECT_EQ(t.m.cursorCol, 0);
    EXPECT_EQ(t.m.cursorShape, 0x0007) << "cursor visible, scan lines 0 to 7";
  }
  // Whether the abort menu was drawn: its frame's top row at (2, 2).
  bool menuDrawn() const {
    for (const testing::Stamp& s : log.stamps)
      if (s.source == platform::Source::WriteString && s.first == 2 * 80 + 2) return true;
    return false;
  }
};

TEST_F(AbortScreen, SkippingTheMenuShowsTheAbortScreenAtOnce) {
  EXPECT_THROW(abortRun(1), platform::ExitCalled);
  expectAbortScreen();
  EXPECT_FALSE(menuDrawn());
  EXPECT_EQ(t.clock.ticks, 500u) << "no pause before the abort screen";
}

TEST_F(AbortScreen, TheMenuStaysTwentyTicksBeforeTheScreenClears) {
  EXPECT_THROW(abortRun(0), platform::ExitCalled);
  expectAbortScreen();
  EXPECT_TRUE(menuDrawn());
  uint32_t chosen = 0, cleared = 0;
  for (const testing::Stamp& s : log.stamps) {
    if (s.source == platform::Source::Redraw && s.first == 3 * 80 + 3 && s.count == 22)
      chosen = s.tick;
    if (s.source == platform::Source::Redraw && s.first == 0 && s.count == 2000) cleared = s.tick;
  }
  EXPECT_EQ(cleared - chosen, 20u);
}

TEST_F(AbortScreen, AKeyInTheMenuPauseAbortsThroughTheMenu) {
  t.keys.add({0x1E, 'a'}, 501);
  t.keys.add({0x1E, 'b'}, 505);  // during the abort menu's own pause: no second abort
  EXPECT_THROW(animateMenu(2, 2, MenuScroll), platform::ExitCalled);
  expectAbortScreen();
  EXPECT_TRUE(menuDrawn());
}

class WholeRun : public ::testing::Test {
 protected:
  TestMachine t{sized(25, 80)};
  testing::KeysWhenShown keys{t};
  testing::TickRecorder log{t.clock};
  void SetUp() override {
    t.clock.microsPerRead = 25;
    t.m.keySource = &keys;
    t.m.displays.push_back(&log);
    reportComment[0] = '\0';  // a process starts with it empty
  }
  bool menuShown() const {
    for (const testing::Stamp& s : log.stamps)
      if (s.source == platform::Source::WriteString && s.first == 2 * 80 + 2) return true;
    return false;
  }
};

TEST_F(WholeRun, EndsWithTheBoxesAtTheTopLeft) {
  keys.add("OK? YES NO", {platform::scan::kEnter, 0x0D});
  keys.add(sjis("その他のキーで終了"), {0x2D, 'x'});
  ASSERT_EQ(runEntry({"kombalt"}), 0);
  EXPECT_EQ(methodSelection, MethodSelection::Both);
  // Rows 0 to 15 hold the two boxes saved from rows 3 to 18: the information box's title on row
  // 1, the result header on row 6; rows 13 and 14 the blank and the credit line.
  EXPECT_EQ(shownText(t, 1, 2, 38), "KOMBALT V-TEXT Benchmark by M.Quellbar");
  EXPECT_EQ(shownText(t, 6, 2, 34), "                Direct        BIOS");
  EXPECT_EQ(shownText(t, 13, 2, 34), std::string(34, ' '));
  EXPECT_EQ(testing::shownSjis(t, 14, 2, 34),
            testing::SjisText{sjis("端末の測定、ありがとうございました")});
  for (int c = 2; c < 36; ++c) EXPECT_EQ(t.shownAttr(14, c), 0x0F) << c;
  EXPECT_EQ(t.shownChar(0, 0), 0x01) << "the frame's corner";
  EXPECT_EQ(t.shownChar(16, 0), ' ') << "the 17th saved row is not shown";
  EXPECT_EQ(t.m.cursorRow, 17);
  EXPECT_EQ(t.m.cursorCol, 0);
  EXPECT_EQ(t.m.cursorShape, 0x0007);
  EXPECT_EQ(t.m.dac[1], (platform::Rgb6{0, 0, 42})) << "the palette was put back";
}

// The phases in their order, each announced by the menu, and colour 1 a darker blue (red 0, green
// 0, blue 22 of 63) from the start of the run until its end.
TEST_F(WholeRun, AnnouncesThePartsInTheirOrderOnADarkerBlue) {
  testing::RunLog run;
  t.m.displays.push_back(&run);
  keys.add("OK? YES NO", {platform::scan::kEnter, 0x0D});
  keys.add(sjis("その他のキーで終了"), {0x2D, 'x'});
  ASSERT_EQ(runEntry({"kombalt"}), 0);
  t.m.displays.pop_back();
  // The file opened, then each part's own items and its two methods.
  std::vector<int> expected{MenuFileOpen};
  for (const PartInfo& p : partTable()) {
    expected.insert(expected.end(), p.menu, p.menu + p.menuItems);
    expected.insert(expected.end(), {MenuVirtualVram, MenuBios});
  }
  EXPECT_EQ(run.chosenItems, expected);
  EXPECT_EQ(expected,
            (std::vector<int>{MenuFileOpen, MenuPaging, MenuVirtualVram, MenuBios, MenuScroll,
                              MenuVirtualVram, MenuBios, MenuStacked, MenuScroll, MenuVirtualVram,
                              MenuBios, MenuSideBySide, MenuScroll, MenuVirtualVram, MenuBios}))
      << "the program's own parts announce what they always did";
  ASSERT_EQ(run.dacChanges.size(), 2u);
  EXPECT_EQ(run.dacChanges[0].index, 1);
  EXPECT_EQ(run.dacChanges[0].value, (platform::Rgb6{0, 0, 0x16})) << "the darker blue";
  EXPECT_EQ(run.dacChanges[1].index, 1);
  EXPECT_EQ(run.dacChanges[1].value, (platform::Rgb6{0, 0, 42})) << "blue put back";
}

// A report that cannot be written: one line on row 17 naming the file and the reason, the cursor
// below it, and still status 0.
TEST_F(WholeRun, AReportThatCannotBeWrittenSaysSoOnTheFinalScreen) {
  char dir[] = "/tmp/kombalt-run-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char cwd[4096];
  const std::string previous = getcwd(cwd, sizeof cwd);
  ASSERT_EQ(chdir(dir), 0);
  ASSERT_EQ(mkdir("KOMBALT.RES", 0755), 0);
  keys.add("OK? YES NO", {platform::scan::kEnter, 0x0D});
  keys.add(sjis("その他のキーで終了"), {0x21, 'f'});
  keys.add(sjis("コメント"), {0x2D, 'x'});
  keys.add("[x", {platform::scan::kEnter, 0x0D});
  const int status = runEntry({"kombalt"});
  (void)!chdir(previous.c_str());
  (void)!system(("rm -rf " + std::string(dir)).c_str());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shownText(t, 17, 0, 28), "KOMBALT.RES: Is a directory ");
  EXPECT_EQ(t.m.cursorRow, 18);
  EXPECT_EQ(t.m.cursorCol, 0);
}

TEST_F(WholeRun, DecliningThePromptShowsTheAbortScreenAtOnce) {
  keys.add("OK? YES NO", {platform::scan::kRight, 0});
  keys.add("OK? YES NO", {platform::scan::kEnter, 0x0D});
  EXPECT_EQ(runEntry({"kombalt"}), -2);
  EXPECT_EQ(testing::shownSjis(t, 1, 0, 20), testing::SjisText{sjis("実行を中止しました。")});
  EXPECT_FALSE(menuShown()) << "no menu animation before the abort screen";
  EXPECT_EQ(t.m.dac[1], (platform::Rgb6{0, 0, 42}));
}

TEST(TestText, AMissingFileEndsTheRunNamingItsPathAndWhy) {
  TestMachine t(sized(25, 80));
  t.clock.microsPerRead = 25;
  t.keys.add({platform::scan::kEnter, 0x0D});
  dataFilePath = "/nonexistent/KOMBALT.$$$";
  const RunOutcome o = runBenchmark(80, 24, RunSettings{});
  EXPECT_EQ(o.status, kRunNoTestText);
  EXPECT_EQ(o.failure, "/nonexistent/KOMBALT.$$$: No such file or directory");
  try {
    abortRunWithReason(o.failure, 1);
  } catch (const platform::ExitCalled& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(testing::shownSjis(t, 1, 0, 20), testing::SjisText{sjis("実行を中止しました。")});
  EXPECT_EQ(shownText(t, 2, 0, int(o.failure.size())), o.failure);
  EXPECT_EQ(t.m.cursorRow, 3);
  EXPECT_EQ(t.m.cursorCol, 0);
}

}  // namespace
}  // namespace kombalt
