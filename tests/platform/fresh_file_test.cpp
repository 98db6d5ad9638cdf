#include "platform/fresh_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kombalt {
namespace {

constexpr FileHeader kHeader{"# a log", ": what changed"};
const std::string kEarlier = "# a log 1.0.2: what changed\n";

class FreshFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kombalt-fresh-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { (void)!system(("rm -rf " + dir_).c_str()); }

  std::string path(const char* name) const { return dir_ + "/" + name; }
  static void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

TEST_F(FreshFileTest, ANewPathIsCreatedAndAnEarlierLogEmptied) {
  const Result<FreshFile> made = openFresh(path("new"), kHeader, "an earlier log");
  ASSERT_TRUE(made) << made.reason();
  EXPECT_TRUE(made.value().created);
  close(made.value().fd);
  put(path("earlier"), kEarlier + "12 lines\n");
  const Result<FreshFile> again = openFresh(path("earlier"), kHeader, "an earlier log");
  ASSERT_TRUE(again) << again.reason();
  EXPECT_FALSE(again.value().created);
  EXPECT_EQ(write(again.value().fd, "x", 1), 1);
  close(again.value().fd);
  EXPECT_EQ(text(path("earlier")), "x") << "written from its start, the rest gone";
}

// Whatever the path holds that is not an earlier log of the same kind stays as it was.
TEST_F(FreshFileTest, AnythingElseIsRefusedAndLeftAsItWas) {
  put(path("kept"), "a user's notes\n");
  put(path("short"), "# a");
  put(path("empty"), "");
  put(path("earlier"), kEarlier);
  // A user's file whose text merely begins as the header does, or nearly is it.
  put(path("prefix"), "# a log is what I call this list\n");
  put(path("noversion"), "# a log: what changed\n");
  put(path("more"), "# a log 1.0: what changed, and my notes\n");
  put(path("unended"), "# a log 1.0: what changed");
  ASSERT_EQ(symlink(path("earlier").c_str(), path("link").c_str()), 0);
  ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  put(path("readonly"), kEarlier);
  ASSERT_EQ(chmod(path("readonly").c_str(), 0444), 0);
  const struct {
    const char* name;
    const char* why;
  } cases[] = {{"kept", "is not an earlier log"},   {"short", "is not an earlier log"},
               {"empty", "is not an earlier log"},  {"link", "symbolic link"},
               {"dangling", "symbolic link"},       {"fifo", "not a regular file"},
               {"readonly", "not writable"},        {".", "directory"},
               {"prefix", "is not an earlier log"}, {"noversion", "is not an earlier log"},
               {"more", "is not an earlier log"},   {"unended", "is not an earlier log"}};
  for (const auto& c : cases) {
    const bool plain = std::string(c.name) != "fifo" && std::string(c.name) != ".";
    const std::string before = plain ? text(path(c.name)) : "";
    const Result<FreshFile> got = openFresh(path(c.name), kHeader, "an earlier log");
    EXPECT_FALSE(got) << c.name;
    if (!got) {
      EXPECT_NE(got.reason().find(c.why), std::string::npos) << c.name << ": " << got.reason();
    }
    if (plain) {
      EXPECT_EQ(text(path(c.name)), before) << c.name;
    }
  }
  EXPECT_EQ(text(path("earlier")), kEarlier) << "the link's target";
  EXPECT_NE(access(path("nowhere").c_str(), F_OK), 0) << "created through a dangling link";
}

TEST(FileHeader, TheWholeLineOfAnyVersion) {
  EXPECT_EQ(headerLine(kHeader, "1.7.0"), "# a log 1.7.0: what changed\n");
  EXPECT_TRUE(isHeaderLine("# a log 1.7.0: what changed", kHeader));
  EXPECT_TRUE(isHeaderLine("# a log 10.0.12: what changed", kHeader));
  for (const char* line :
       {"# a log", "# a log 1.7.0", "# a log 1.7.0: what changed ", "# a log x: what changed",
        "# a log .1: what changed", "# a log  1.7.0: what changed", "# a logs 1.7.0: what changed"})
    EXPECT_FALSE(isHeaderLine(line, kHeader)) << line;
}

TEST_F(FreshFileTest, TheSameFileIsKnownByAnyOfItsNames) {
  const Result<FreshFile> made = openFresh(path("log"), kHeader, "an earlier log");
  ASSERT_TRUE(made);
  ASSERT_EQ(symlink(path("log").c_str(), path("other").c_str()), 0);
  EXPECT_TRUE(namesOpenFile(path("log"), made.value().fd));
  EXPECT_TRUE(namesOpenFile(path("other"), made.value().fd));
  EXPECT_TRUE(namesOpenFile(dir_ + "/./log", made.value().fd));
  EXPECT_FALSE(namesOpenFile(path("missing"), made.value().fd));
  close(made.value().fd);
}

}  // namespace
}  // namespace kombalt
