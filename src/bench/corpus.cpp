#include "bench/corpus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

#include "screen/shift_jis.h"

namespace kombalt {
namespace {

uint32_t gRandomState = 1;

constexpr int kLineLimit = 255;  // a read takes at most 254 bytes, then the terminator
constexpr uint8_t kEndOfFile = 0x1A;

bool isTrailByte(uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

char* allocateZeroed(size_t bytes) {
  return new (std::nothrow) char[bytes]();
}

// The next byte of the file as a DOS text-mode read gives it: CR dropped, 1Ah the end.
int nextTextByte(FILE* file, bool& ended) {
  for (;;) {
    if (ended) return EOF;
    const int c = getc(file);
    if (c == EOF || c == kEndOfFile) {
      ended = true;
      return EOF;
    }
    if (c != 0x0D) return c;
  }
}

// Reads one line into `buffer` as fgets would with a limit of 255: at most 254 bytes, the line
// feed kept, a zero appended. At the end of the file nothing is read and the buffer stays.
bool readLine(FILE* file, bool& ended, char* buffer) {
  int n = 0;
  while (n < kLineLimit - 1) {
    const int c = nextTextByte(file, ended);
    if (c == EOF) break;
    buffer[n++] = char(c);
    if (c == '\n') break;
  }
  if (n == 0) return false;
  buffer[n] = '\0';
  return true;
}

// Cuts the line at p (one more byte when p holds a lead byte) and copies it into `to`.
void copyFull(char* line, int16_t p, char* to) {
  line[cutSplitsChar(line, p) ? p + 2 : p + 1] = '\0';
  strcpy(to, line);
}

// Cuts the line at p (one byte less when p holds a lead byte, so the character goes).
void copyHalf(char* line, int16_t p, char* to) {
  line[cutSplitsChar(line, p) ? p : p + 1] = '\0';
  strcpy(to, line);
}

bool allocateLines(TestCorpus& corpus, CorpusResult& result) {
  std::fill(std::begin(corpus.fullLine), std::end(corpus.fullLine), nullptr);
  std::fill(std::begin(corpus.halfLine), std::end(corpus.halfLine), nullptr);
  for (int i = 0; i < kCorpusLines; ++i) {
    corpus.fullLine[i] = lineAllocator(size_t(corpus.fullCut[i]) + 4);
    corpus.halfLine[i] =
        corpus.fullLine[i] ? lineAllocator(size_t(corpus.halfCut[i]) + 4) : nullptr;
    if (!corpus.fullLine[i] || !corpus.halfLine[i]) {
      result.status = CorpusStatus::OutOfMemory;
      result.failedLine = int16_t(i);
      return false;
    }
  }
  return true;
}

}  // namespace

Result<FILE*> openTestText(const std::string& path) {
  // A FIFO would wait for a writer in the open, where no key can stop the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  std::string reason;
  if (fd < 0 || fstat(fd, &st) != 0) {
    reason = strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? strerror(EISDIR) : "not a regular file";
  } else if (FILE* file = fdopen(fd, "rb")) {
    return file;
  } else {
    reason = strerror(errno);
  }
  if (fd >= 0) ::close(fd);
  return failure(reason);
}

LineAllocator lineAllocator = allocateZeroed;

void seedRandom(uint16_t seed) {
  gRandomState = seed;
}

int16_t nextRandom() {
  gRandomState = gRandomState * 0x015A4E35u + 1;
  return int16_t((gRandomState >> 16) & 0x7FFF);
}

int16_t charTypeAt(const char* text, int16_t position) {
  if (position < 0) return -1;
  int16_t type = 0;
  for (int k = 0; k <= position; ++k) {
    const uint8_t b = uint8_t(text[k]);
    if (b == 0) return -1;  // at or past the terminator
    type = type == 1 ? (isTrailByte(b) ? 2 : -1) : (isShiftJisLead(b) ? 1 : 0);
  }
  return type;
}

int16_t cutSplitsChar(const char* text, int16_t position) {
  // The types of positions 0 to n in one walk: past the terminator every type is -1, which
  // leaves the answer as it stands.
  int16_t answer = 0, type = 0;
  for (int k = 0; k <= position; ++k) {
    const uint8_t b = uint8_t(text[k]);
    if (b == 0) break;
    type = type == 1 ? (isTrailByte(b) ? 2 : -1) : (isShiftJisLead(b) ? 1 : 0);
    if (type == 1) answer = 1;
    if (type == 2) answer = 0;
  }
  return answer;
}

void makeCutTables(TestCorpus& corpus, int16_t columns) {
  seedRandom(1);
  for (int i = 0; i < kCorpusLines; ++i) {
    if (i < 7 || i > 246) {
      corpus.fullCut[i] = corpus.halfCut[i] = 20;
      continue;
    }
    const int32_t r = nextRandom();
    corpus.fullCut[i] = int16_t(int32_t(columns - 12) * r / 32768 + 4);
    const int16_t halfLimit = int16_t((columns - 14) / 2), halfMax = int16_t((columns - 16) / 2);
    corpus.halfCut[i] = corpus.fullCut[i] < halfLimit ? corpus.fullCut[i] : halfMax;
  }
}

namespace {

// Reads the file into the copies: a long line continues into the next entry, and after the last
// line every later entry is cut again from what the line buffer still holds.
void fillFromFile(TestCorpus& corpus, FILE* file, CorpusResult& result) {
  char lineBuffer[300] = {};
  bool ended = false, anyLine = false;
  errno = 0;
  for (int i = 0; i < kCorpusLines; ++i) {
    anyLine |= readLine(file, ended, lineBuffer);
    copyFull(lineBuffer, corpus.fullCut[i], corpus.fullLine[i]);
    copyHalf(lineBuffer, corpus.halfCut[i], corpus.halfLine[i]);
  }
  if (ferror(file)) {
    result.status = CorpusStatus::FileFailed;
    result.reason = strerror(errno ? errno : EIO);
  } else if (!anyLine) {
    result.status = CorpusStatus::FileFailed;
    result.reason = "the file holds no text";
  }
}

}  // namespace

CorpusResult readCorpus(TestCorpus& corpus, int16_t columns, FILE* file) {
  CorpusResult result;
  makeCutTables(corpus, columns);
  if (allocateLines(corpus, result)) fillFromFile(corpus, file, result);
  return result;
}

CorpusResult buildCorpus(TestCorpus& corpus, int16_t columns, const std::string& path) {
  CorpusResult result;
  makeCutTables(corpus, columns);
  if (!allocateLines(corpus, result)) return result;
  const Result<FILE*> opened = openTestText(path);
  if (!opened) {
    result.status = CorpusStatus::FileFailed;
    result.reason = opened.reason();
    return result;
  }
  FILE* file = opened.value();
  fillFromFile(corpus, file, result);
  fclose(file);
  return result;
}

void releaseCorpus(TestCorpus& corpus) {
  for (int i = 0; i < kCorpusLines; ++i) {
    delete[] corpus.fullLine[i];
    delete[] corpus.halfLine[i];
    corpus.fullLine[i] = corpus.halfLine[i] = nullptr;
  }
}

}  // namespace kombalt
