// The committed test text gives the run what it relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "platform/code_page.h"
#include "platform/cp932_table.h"
#include "terminal/glyphs.h"

namespace kombalt {
namespace {

// Binary mode keeps the CRs and any 1Ah as they are. A file that cannot be opened gives an empty
// string, which the tests then fail on.
std::string readDataFile() {
  std::ifstream in(KOMBALT_DATA_FILE, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits at line feeds: a CR stays on its line and counts in its size, and text after the last
// line feed is left out.
std::vector<std::string> fileLines(const std::string& data) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = data.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(data.substr(at, nl - at));
  return lines;
}

TEST(DataFile, HasTheLinesTheRunNeeds) {
  const std::vector<std::string> lines = fileLines(readDataFile());
  // One line for each corpus entry, 0 to 256, so the short-file repeat is not needed.
  EXPECT_GE(lines.size(), 257u);
  size_t longer = 0, shortest = 999;
  for (const std::string& l : lines) {
    longer += l.size() > 255;  // 254 bytes and the CR
    shortest = std::min(shortest, l.size());
  }
  EXPECT_GE(longer, 2u) << "lines over 254 bytes, which continue into the next entry";
  EXPECT_LE(shortest, 3u);
}

TEST(DataFile, HoldsOnlyDefinedCp932Characters) {
  const std::string data = readDataFile();
  ASSERT_FALSE(data.empty()) << KOMBALT_DATA_FILE;
  for (size_t i = 0; i < data.size(); ++i) {
    const auto b = uint8_t(data[i]);
    // Printable ASCII, CR, LF and the single-byte katakana A1h to DFh stand alone; whatever else
    // comes must be a lead byte with a trail after it.
    if ((b >= 0x20 && b < 0x7F) || b == '\r' || b == '\n' || (b >= 0xA1 && b <= 0xDF)) continue;
    ASSERT_TRUE(platform::isCp932Lead(b) && i + 1 < data.size()) << "byte " << i;
    const auto t = uint8_t(data[i + 1]);
    ASSERT_NE(terminal::cp932PairGlyph(b, t), nullptr) << "byte " << i;
    const uint16_t cp =
        platform::kCp932Pairs[platform::cp932LeadIndex(b)][platform::cp932TrailIndex(t)];
    ASSERT_FALSE(cp >= 0xE000 && cp <= 0xF8FF) << "a user-defined character at byte " << i;
    // Skips the trail, which may itself look like a letter or a lead byte.
    ++i;
  }
}

// Many cuts fall on a lead byte, so the rule that keeps or drops the whole character is exercised.
TEST(DataFile, ManyCutsFallOnALeadByte) {
  for (int16_t columns : {80, 100}) {
    SCOPED_TRACE(columns);
    TestCorpus c{};
    ASSERT_EQ(buildCorpus(c, columns, KOMBALT_DATA_FILE).status, CorpusStatus::Ready);
    int full = 0, half = 0;
    for (int i = 7; i <= 246; ++i) {
      // On a lead byte the full copy is cut + 2 long and the half copy just cut; a single byte
      // there would make both cut + 1. The 60 asked for is a quarter of the 240 drawn entries.
      full += strlen(c.fullLine[i]) == size_t(c.fullCut[i]) + 2;
      half += strlen(c.halfLine[i]) == size_t(c.halfCut[i]);
    }
    EXPECT_GE(full, 60) << "full-width copies cut on a lead byte";
    EXPECT_GE(half, 60) << "half-width copies cut on a lead byte";
    releaseCorpus(c);
  }
}

}  // namespace
}  // namespace kombalt
