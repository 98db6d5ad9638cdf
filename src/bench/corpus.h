// The test text: 257 lines of the data file, each in a full-width copy (cut for the whole screen
// width) and a half-width copy (for a pane of half the width). The cut positions come from a
// generator seeded with 1, so every run on screens of one width shows the same text, and no cut
// splits a double-byte character.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/result.h"

namespace kombalt {

constexpr int kCorpusLines = 257;

struct TestCorpus {
  int16_t fullCut[kCorpusLines];
  int16_t halfCut[kCorpusLines];
  char* fullLine[kCorpusLines];  // fullCut[i] + 4 bytes each, zero-terminated
  char* halfLine[kCorpusLines];  // halfCut[i] + 4 bytes each
};

void seedRandom(uint16_t seed);
int16_t nextRandom();  // 0 to 32767

// The Shift-JIS type of the byte at `position`: 0 single-byte, 1 lead, 2 trail, -1 at or past the
// terminator, for a negative position, or for a byte after a lead that is no trail byte.
int16_t charTypeAt(const char* text, int16_t position);
// 1 when the cut at `position` would split a double-byte character (the byte there is a lead).
int16_t cutSplitsChar(const char* text, int16_t position);

// Fills both cut tables for a screen of `columns` columns.
void makeCutTables(TestCorpus& corpus, int16_t columns);

enum class CorpusStatus { Ready, OutOfMemory, FileFailed };

struct CorpusResult {
  CorpusStatus status = CorpusStatus::Ready;
  int16_t failedLine = 0;  // OutOfMemory: the line whose buffer could not be obtained
  std::string reason;      // FileFailed: the system's reason, or why the file cannot be used
};

// Obtains one zero-filled line buffer (from new char[], as releaseCorpus frees it) or nullptr.
// Replaceable so that tests can refuse an allocation.
using LineAllocator = char* (*)(size_t bytes);
extern LineAllocator lineAllocator;

// Opens the test text for reading, without waiting on a FIFO; anything but a regular file is
// refused; the failure says why it cannot be used.
Result<FILE*> openTestText(const std::string& path);

// The cut tables, the 514 buffers, then the file read in DOS text mode (every CR dropped, 1Ah
// ends the file) line by line into both copies. A file that cannot be opened or read, or holds
// no line at all, is a FileFailed.
CorpusResult buildCorpus(TestCorpus& corpus, int16_t columns, const std::string& path);
// The same from an open stream, for tests and the fuzzer; the stream is not closed.
CorpusResult readCorpus(TestCorpus& corpus, int16_t columns, FILE* file);
void releaseCorpus(TestCorpus& corpus);

}  // namespace kombalt
