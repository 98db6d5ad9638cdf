/*
 * Checks how the corpus is built, from random draws to finished lines. A seeded generator gives
 * the draws behind two cut tables; buildCorpus then reads the file, and each entry gets a full and
 * a half copy cut near its table position, never inside a two-byte character. Most tests feed it
 * small texts through corpusFromText, and some a path where the file itself is at fault.
 * releaseCorpus follows each build, failed ones included, before the corpus is used again.
 */
#include "bench/corpus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench_fixture.h"

namespace kombalt {
namespace {

using testing::corpusFromText;
using testing::sjis;

TEST(Generator, SeededWithOneGivesTheKnownValues) {
  seedRandom(1);
  // Each call advances the generator, so the order counts. The drawn cuts start with the same
  // values: on 80 columns entry 9 takes 10982, and 68 x 10982 / 32768 = 22.79 gives 22 + 4 = 26.
  for (int16_t v : {346, 130, 10982, 1090, 11656}) EXPECT_EQ(nextRandom(), v);
}

TEST(CutTables, EightyAndHundredColumns) {
  TestCorpus c{};
  makeCutTables(c, 80);
  // The half table holds the same cuts, but no more than 32 on 80 columns: entry 13 has 40 in one
  // and 32 in the other.
  const int16_t full80[] = {4, 4, 26, 6, 28, 18, 40, 17}, half80[] = {4, 4, 26, 6, 28, 18, 32, 17};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(c.fullCut[7 + i], full80[i]) << 7 + i;
    EXPECT_EQ(c.halfCut[7 + i], half80[i]) << 7 + i;
  }
  EXPECT_EQ(c.fullCut[246], 38);
  EXPECT_EQ(c.halfCut[246], 32);
  int lo = 999, hi = 0, halfHi = 0;
  for (int i = 7; i <= 246; ++i) {
    lo = std::min<int>(lo, c.fullCut[i]);
    hi = std::max<int>(hi, c.fullCut[i]);
    halfHi = std::max<int>(halfHi, c.halfCut[i]);
  }
  EXPECT_EQ(lo, 4);
  EXPECT_EQ(hi, 71);
  EXPECT_EQ(halfHi, 32);
  // Entries at both ends, outside 7 to 246, keep a fixed 20; the pair is packed as 20 x 100 + 20 =
  // 2020.
  for (int i : {0, 6, 247, 256}) EXPECT_EQ(c.fullCut[i] * 100 + c.halfCut[i], 2020) << i;
  makeCutTables(c, 100);
  const int16_t full100[] = {4, 4, 33, 6, 35, 23, 51, 21};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.fullCut[7 + i], full100[i]) << 7 + i;
}

// On 81 columns entry 63 draws r = 12347: 69 x 12347 = 851943, and 851943 / 32768 = 25.9992 is
// 25, so the cut is 29 in both tables (a divisor of 32767 would give 26.00003, a cut of 30).
TEST(CutTables, TheDivisorIs32768) {
  TestCorpus c{};
  makeCutTables(c, 81);
  EXPECT_EQ(c.fullCut[63], 29);
  EXPECT_EQ(c.halfCut[63], 29);
}

TEST(CharTypes, WalkTheStringFromTheStart) {
  // The bytes of 漢 are 8Ah BFh, and BFh alone would be a single-byte katakana, so a byte's kind
  // depends on the walk from the start. The b is added apart because \x20b would read as one hex
  // escape.
  const std::string s = "a" + sjis("漢") + "\x81" + "\x20" + "b";  // a, lead+trail, lead+invalid
  const int16_t expected[] = {0, 1, 2, 1, -1, 0, -1, -1};
  // Positions 6 and 7 are at and past the terminator: the walk has to stop there, as reading on
  // would leave the string.
  for (int16_t n = 0; n < 8; ++n) EXPECT_EQ(charTypeAt(s.c_str(), n), expected[n]) << n;
  EXPECT_EQ(charTypeAt(s.c_str(), -1), -1);
  EXPECT_EQ(cutSplitsChar(s.c_str(), 1), 1);
  EXPECT_EQ(cutSplitsChar(s.c_str(), 2), 0);
  EXPECT_EQ(cutSplitsChar(s.c_str(), 3), 1);
  EXPECT_EQ(cutSplitsChar(s.c_str(), 4), 1) << "an invalid trail leaves the answer";
  EXPECT_EQ(cutSplitsChar(("ab" + sjis("漢")).c_str(), 40), 0) << "past the end: the last trail";
}

// One line cut at position `cut` in both tables, as entry 0 (cut 20) or entry 7 (80 columns:
// cut 4) gives it.
struct CutCase {
  const char* name;
  std::string text;
  int entry;
  std::string full, half;
};

TEST(Corpus, CutsNeverSplitACharacter) {
  const std::string kanji = sjis("abcd漢字");
  std::string twentyLead = std::string(20, 'x') + sjis("漢") + "yz\n";
  // A single byte at the cut is kept, so both copies are cut + 1 long. With a lead byte there, the
  // full copy keeps the pair (cut + 2) and the half copy drops it (cut): for a cut of 20 that
  // makes 21, 22 and 20 bytes.
  const CutCase cases[] = {
      {"abcd漢字 at 4", kanji + "\n", 7, sjis("abcd漢"), "abcd"},
      {"a short line keeps its LF", "0123456789\n", 0, "0123456789\n", "0123456789\n"},
      {"a lead byte at 20", twentyLead, 0, std::string(20, 'x') + sjis("漢"), std::string(20, 'x')},
      {"a single byte at 20", std::string(30, 'q') + "\n", 0, std::string(21, 'q'),
       std::string(21, 'q')},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 0; i < c.entry; ++i) text += "filler line\n";
    text += c.text;
    TestCorpus corpus{};
    ASSERT_EQ(corpusFromText(corpus, 80, text).status, CorpusStatus::Ready);
    EXPECT_EQ(corpus.fullLine[c.entry], c.full);
    EXPECT_EQ(corpus.halfLine[c.entry], c.half);
    releaseCorpus(corpus);
  }
}

TEST(Corpus, ReadsAsDosTextMode) {
  TestCorpus lf{}, crlf{};
  const std::string text = testing::numberedText(300, 90);
  std::string withCr;
  for (char ch : text) withCr += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  withCr.insert(5, "\r");  // a CR anywhere is dropped
  corpusFromText(lf, 80, text);
  corpusFromText(crlf, 80, withCr);
  for (int i = 0; i < kCorpusLines; ++i) {
    ASSERT_STREQ(lf.fullLine[i], crlf.fullLine[i]) << i;
    ASSERT_STREQ(lf.halfLine[i], crlf.halfLine[i]) << i;
  }
  // 1Ah ends the file: what follows it is never read.
  TestCorpus cut{};
  // Had the text after 1Ah been read, entry 1 would start with E000.
  corpusFromText(cut, 80, "first\n\x1a" + text);
  EXPECT_STREQ(cut.fullLine[1], "first\n") << "the short-file rule repeats the last line";
  releaseCorpus(lf);
  releaseCorpus(crlf);
  releaseCorpus(cut);
}

// A read takes at most 254 bytes: a line of exactly 254 bytes fills one entry, its line feed
// alone the next, and the line after it the one after that.
TEST(Corpus, AReadTakesAtMost254Bytes) {
  const std::string text = std::string(254, 'w') + "\n" + "next\n" + std::string(300, 'v') + "\n";
  TestCorpus c{};
  ASSERT_EQ(corpusFromText(c, 80, text).status, CorpusStatus::Ready);
  EXPECT_EQ(std::string(c.fullLine[0]), std::string(21, 'w')) << "cut at 20";
  EXPECT_EQ(std::string(c.fullLine[1]), "\n") << "the line feed is a read of its own";
  EXPECT_EQ(std::string(c.fullLine[2]), "next\n");
  // A 300-byte line: 254 bytes, then the remaining 46 with the line feed.
  EXPECT_EQ(std::string(c.fullLine[3]), std::string(21, 'v'));
  EXPECT_EQ(std::string(c.fullLine[4]), std::string(21, 'v'));
  EXPECT_EQ(std::string(c.fullLine[5]), std::string(21, 'v')) << "the short-file rule repeats it";
  releaseCorpus(c);
}

TEST(Corpus, AShortFileRepeatsThePrefixOfItsLastLine) {
  TestCorpus c{};
  ASSERT_EQ(
      corpusFromText(c, 80, "one\n" + sjis("日本語のテキストの行です。さらに続きます。") + "\n")
          .status,
      CorpusStatus::Ready);
  // After the last line every entry is cut from what the half-width copy of it left.
  const std::string last = c.halfLine[1];
  for (int i = 2; i < kCorpusLines; ++i) {
    const std::string full = c.fullLine[i];
    ASSERT_TRUE(last.starts_with(full)) << i;
    ASSERT_TRUE(full.starts_with(c.halfLine[i])) << i;
  }
  // Every character of this line is two bytes wide, so byte 20 is a lead byte and the half copy
  // ends before it, with ten characters.
  EXPECT_EQ(last.size(), 20u) << "the half copy drops the character at byte 20";
  EXPECT_EQ(std::string(c.fullLine[2]), last);
  releaseCorpus(c);
}

TEST(Corpus, AZeroByteEndsTheLineWithinItsBuffer) {
  std::string text = "ab";
  // Appended as a char, since a string literal would end at the zero byte.
  text += '\0';
  text += std::string(280, 'z') + "\nnext\n";
  TestCorpus c{};
  ASSERT_EQ(corpusFromText(c, 80, text).status, CorpusStatus::Ready);
  EXPECT_STREQ(c.fullLine[0], "ab");
  EXPECT_STREQ(c.fullLine[1], std::string(21, 'z').c_str()) << "the rest of the long line";
  releaseCorpus(c);
}

TEST(Corpus, FilesThatCannotBeUsedSayWhy) {
  TestCorpus c{};
  CorpusResult r = buildCorpus(c, 80, "/nonexistent/KOMBALT.$$$");
  EXPECT_EQ(r.status, CorpusStatus::FileFailed);
  EXPECT_EQ(r.reason, "No such file or directory");
  releaseCorpus(c);
  r = buildCorpus(c, 80, "/");
  EXPECT_EQ(r.status, CorpusStatus::FileFailed);
  EXPECT_EQ(r.reason, "Is a directory");
  releaseCorpus(c);
  // A FIFO is refused at once: nothing waits for a writer.
  char fifo[] = "/tmp/kombalt-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(fifo), nullptr);
  const std::string path = std::string(fifo) + "/KOMBALT.$$$";
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  // An ordinary blocking open of a FIFO for reading would hang the test here.
  r = buildCorpus(c, 80, path);
  unlink(path.c_str());
  rmdir(fifo);
  EXPECT_EQ(r.status, CorpusStatus::FileFailed);
  EXPECT_EQ(r.reason, "not a regular file");
  releaseCorpus(c);
  r = corpusFromText(c, 80, "");
  EXPECT_EQ(r.status, CorpusStatus::FileFailed);
  EXPECT_EQ(r.reason, "the file holds no text");
  releaseCorpus(c);
  // 1Ah as the first byte leaves no text, so a file with bytes in it fails like the empty one.
  r = corpusFromText(c, 80, "\x1a then nothing\n");
  EXPECT_EQ(r.status, CorpusStatus::FileFailed);
  releaseCorpus(c);
}

TEST(Corpus, AFailedAllocationNamesItsLine) {
  static int allowed;
  // Each entry takes two buffers, full then half, so 201 calls succeed and the half copy of entry
  // 100 gets null. The text has one line, so the failure falls among the repeated entries.
  allowed = 2 * 100 + 1;  // entries 0 to 99 and the full copy of 100
  lineAllocator = [](size_t n) -> char* { return allowed-- > 0 ? new char[n]() : nullptr; };
  TestCorpus c{};
  const CorpusResult r = corpusFromText(c, 80, "text\n");
  // The allocator is global: left in place, the failing one would go on returning null to later
  // tests.
  lineAllocator = [](size_t n) -> char* { return new char[n](); };
  EXPECT_EQ(r.status, CorpusStatus::OutOfMemory);
  EXPECT_EQ(r.failedLine, 100);
  releaseCorpus(c);
}

}  // namespace
}  // namespace kombalt
