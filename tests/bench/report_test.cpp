#include "bench/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bench/run_settings.h"
#include "bench_fixture.h"
#include "ui/display_info.h"

namespace kombalt {
namespace {

using testing::sjis;
using testing::SjisText;
using testing::TestMachine;

// Each test works in a fresh current directory of its own.
class Report : public ::testing::Test {
 protected:
  TestMachine t{testing::sized(25, 80)};
  char dir_[32] = "/tmp/kombalt-report-XXXXXX";
  std::string previous_;
  BenchRun run{};
  BenchResult result{};
  Layout layout = layoutFor(80, 24);
  RunSettings settings;
  void SetUp() override {
    t.clock.microsPerRead = 25;
    ASSERT_NE(mkdtemp(dir_), nullptr);
    char cwd[4096];
    previous_ = getcwd(cwd, sizeof cwd);
    ASSERT_EQ(chdir(dir_), 0);
    showDisplayInfo(4, 19);  // fills the two information lines
    run.runDate = {2026, 20, 12};
    run.runTime = {5, 9, 0, 0};
    result = BenchResult{{123456, 7}, {991, 0}, {6115, 0}};
    reportComment[0] = '\0';
  }
  void TearDown() override {
    (void)!chdir(previous_.c_str());
    (void)!system(("rm -rf " + std::string(dir_)).c_str());
  }
  void type(const std::string& bytes) {
    for (char b : bytes) t.keys.add({0, uint8_t(b)});
    t.keys.add({platform::scan::kEnter, 0x0D});
  }
  std::string file() const {
    std::ifstream in("KOMBALT.RES", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The report as the format says it, byte for byte.
  std::string expected(const std::string& comment) const {
    return "\r\nV-TEXT Benchmark report V.1.2 by M.Quellbar\r\n"
           "Tested at 09:05 on 2026/12/20\r\n\n" +
           comment + "\r\n\n" + modeInfoLine + fontInfoLine +
           "\r\n                DIRECT        BIOS\r\n" + sjis("文字出力") + "      123456" +
           sjis("字/秒") + "        7" + sjis("字/秒") + "\r\n" + sjis("スクロール") +
           "       991" + sjis("行/秒") + "        0" + sjis("行/秒") + "\r\n" +
           sjis("独断偏見評価") + "    6115" + sjis("点") + "           0" + sjis("点") + "\r\n\n";
  }
};

TEST_F(Report, ExactBytesForTheCommentsAUserCanType) {
  const std::string forty(40, 'c'), fortyOne = std::string(39, 'd') + sjis("漢");
  const std::pair<const char*, std::string> cases[] = {{"empty", ""},
                                                       {"40 bytes", forty},
                                                       {"41 bytes", fortyOne},
                                                       {"a percent sign", "100%d %s %%"}};
  for (const auto& [name, comment] : cases) {
    SCOPED_TRACE(name);
    unlink("KOMBALT.RES");
    reportComment[0] = '\0';
    type(comment);
    EXPECT_EQ(writeReport(run, result, layout, settings).reason(), "");
    EXPECT_EQ(SjisText{file()}, SjisText{expected(comment)});
    EXPECT_EQ(std::string(reportComment), comment + "\r\n\n");
  }
}

TEST_F(Report, TwoRunsAppendTwoReports) {
  type("first");
  writeReport(run, result, layout, settings).reason();
  reportComment[0] = '\0';
  type("second");
  writeReport(run, result, layout, settings).reason();
  EXPECT_EQ(SjisText{file()}, SjisText{expected("first") + expected("second")});
}

// A comment from the command line: the editor opens with it, and what is typed goes before it.
TEST_F(Report, TheEditorStartsWithAPresetComment) {
  settings.hasComment = true;
  settings.comment = "given";
  type("a ");
  writeReport(run, result, layout, settings).reason();
  EXPECT_EQ(SjisText{file()}, SjisText{expected("a given")});
  EXPECT_EQ(testing::shownText(t, 20, 21, 7), "a given");
}

TEST_F(Report, TheCommentBoxAndItsMessage) {
  type("ok");
  writeReport(run, result, layout, settings).reason();
  EXPECT_EQ(testing::shownSjis(t, 19, 36, 8), SjisText{sjis("コメント")});
  EXPECT_EQ(testing::shownText(t, 20, 20, 38), "[ok" + std::string(34, ' ') + "]");
  EXPECT_EQ(testing::shownSjis(t, 21, 21, 22), SjisText{sjis("ファイル出力中・・・・")});
  EXPECT_EQ(t.shownChar(19, 19), 0x01);
  EXPECT_EQ(t.shownChar(22, 61), 0x04);
  // A yellow frame; the title, the field and the message in white.
  for (int c = 19; c <= 61; ++c) {
    if (c < 36 || c >= 44) {
      EXPECT_EQ(int(t.shownAttr(19, c)), 0x0E) << "top edge " << c;
    }
    EXPECT_EQ(int(t.shownAttr(22, c)), 0x0E) << "bottom edge " << c;
  }
  for (int row = 20; row <= 21; ++row) {
    EXPECT_EQ(int(t.shownAttr(row, 19)), 0x0E);
    EXPECT_EQ(int(t.shownAttr(row, 61)), 0x0E);
  }
  for (int c = 36; c < 44; ++c) EXPECT_EQ(int(t.shownAttr(19, c)), 0x0F) << "title " << c;
  for (int c = 20; c < 58; ++c) EXPECT_EQ(int(t.shownAttr(20, c)), 0x0F) << "field " << c;
  for (int c = 21; c < 43; ++c) EXPECT_EQ(int(t.shownAttr(21, c)), 0x0F) << "message " << c;
}

// A report that cannot be written leaves the file as it was and says why.
TEST_F(Report, FailuresAreNotSilentAndLoseNothing) {
  ASSERT_EQ(mkdir("KOMBALT.RES", 0755), 0);
  type("x");
  EXPECT_EQ(writeReport(run, result, layout, settings).reason(), "KOMBALT.RES: Is a directory");
  ASSERT_EQ(rmdir("KOMBALT.RES"), 0);

  // Not a file of reports: a device, and a FIFO with or without a reader. Nothing is written
  // into them and nothing waits.
  ASSERT_EQ(symlink("/dev/full", "KOMBALT.RES"), 0);
  type("x");
  EXPECT_EQ(writeReport(run, result, layout, settings).reason(), "KOMBALT.RES: not a regular file");
  ASSERT_EQ(unlink("KOMBALT.RES"), 0);
  ASSERT_EQ(mkfifo("KOMBALT.RES", 0644), 0);
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a FIFO with a reader" : "a FIFO");
    const int fd = reader ? open("KOMBALT.RES", O_RDONLY | O_NONBLOCK) : -1;
    type("x");
    EXPECT_EQ(writeReport(run, result, layout, settings).reason(),
              "KOMBALT.RES: not a regular file");
    if (fd >= 0) {
      char byte;
      EXPECT_EQ(read(fd, &byte, 1), 0) << "something was written into the FIFO";
      close(fd);
    }
  }
  ASSERT_EQ(unlink("KOMBALT.RES"), 0);

  // A file that may not grow past a few bytes more: the write fails half way and is taken back.
  std::ofstream("KOMBALT.RES", std::ios::binary) << "earlier report\r\n\n";
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 40;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  type("x");
  std::string error = writeReport(run, result, layout, settings).reason();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(error, "KOMBALT.RES: File too large");
  EXPECT_EQ(file(), "earlier report\r\n\n");

  // Not a byte fits: the file this run created goes again; one that was there stays.
  ASSERT_EQ(unlink("KOMBALT.RES"), 0);
  small.rlim_cur = 0;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  type("x");
  error = writeReport(run, result, layout, settings).reason();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(error, "KOMBALT.RES: File too large");
  EXPECT_NE(access("KOMBALT.RES", F_OK), 0) << "an empty KOMBALT.RES was left behind";

  if (geteuid() != 0) {  // root may write a read-only file
    chmod("KOMBALT.RES", 0444);
    type("x");
    EXPECT_EQ(writeReport(run, result, layout, settings).reason(),
              "KOMBALT.RES: Permission denied");
  }
}

}  // namespace
}  // namespace kombalt
