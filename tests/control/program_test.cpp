#include "control/program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen/screen_context.h"
#include "support/test_machine.h"

namespace kombalt {
namespace {

using testing::sized;
using testing::TestMachine;

int runEntry(std::vector<std::string> args) {
  std::vector<std::vector<char>> storage;
  std::vector<char*> argv;
  for (auto& a : args) {
    storage.emplace_back(a.begin(), a.end());
    storage.back().push_back('\0');
  }
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return programMain(int(args.size()), argv.data());
}

TEST(MethodOption, IsUpperCasedAndComparedWhole) {
  const std::pair<std::vector<std::string>, MethodSelection> cases[] = {
      {{"kombalt"}, MethodSelection::Both},
      {{"kombalt", "/vram"}, MethodSelection::VramOnly},
      {{"kombalt", "/Bios"}, MethodSelection::BiosOnly},
      {{"kombalt", "/BIOS"}, MethodSelection::BiosOnly},
      {{"kombalt", "/BIOS2"}, MethodSelection::Both},
      {{"kombalt", "-BIOS"}, MethodSelection::Both},
      {{"kombalt", "/VRAM", "/BIOS"}, MethodSelection::VramOnly},
      {{"kombalt", ""}, MethodSelection::Both},
  };
  for (const auto& [args, expected] : cases) {
    SCOPED_TRACE(args.size() > 1 ? args[1] : "(none)");
    TestMachine t(sized(25, 80));
    EXPECT_EQ(runEntry(args), 0);
    EXPECT_EQ(methodSelection, expected);
  }
}

TEST(MethodOption, UpperCasesTheArgumentInPlace) {
  char arg[] = "/vRaM";
  EXPECT_EQ(parseMethodOption(arg), MethodSelection::VramOnly);
  EXPECT_STREQ(arg, "/VRAM");
}

TEST(DataFilePath, IsTheExecutablesDirectoryOfAnyLength) {
  EXPECT_EQ(buildDataFilePath("/opt/k/bin/kombalt"), "/opt/k/bin/KOMBALT.$$$");
  EXPECT_EQ(buildDataFilePath("kombalt"), "KOMBALT.$$$");
  const std::string deep = "/" + std::string(300, 'd') + "/kombalt";
  EXPECT_EQ(buildDataFilePath(deep), "/" + std::string(300, 'd') + "/KOMBALT.$$$");
}

TEST(DataFilePath, EntryTakesTheRunningExecutableNotArgvZero) {
  TestMachine t(sized(25, 80));
  runEntry({"some-name-on-path"});
  const std::string exe = executablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(dataFilePath, exe.substr(0, exe.rfind('/') + 1) + "KOMBALT.$$$");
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
    EXPECT_EQ(runEntry({"kombalt"}), 0) << int(mode);
    EXPECT_EQ(t.shownChar(0, 0), ' ');
  }
}

}  // namespace
}  // namespace kombalt
