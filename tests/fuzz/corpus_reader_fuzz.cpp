// libFuzzer target: any file as the test text, on any screen width from 80 to 255 (the first
// byte chooses it). Reading must stay inside every buffer, and every copy within its cut bounds:
// a full-width copy at most C - 7 bytes, a half-width copy at most (C - 16) / 2 + 1.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kombalt;
  if (size < 2) return 0;  // fmemopen takes no empty buffer; the empty file is a unit test
  const int16_t columns = int16_t(80 + data[0] % 176);
  FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
  if (!file) return 0;
  TestCorpus corpus{};
  const CorpusResult result = readCorpus(corpus, columns, file);
  fclose(file);
  if (result.status == CorpusStatus::OutOfMemory) abort();
  for (int i = 0; i < kCorpusLines; ++i) {
    const size_t full = strlen(corpus.fullLine[i]), half = strlen(corpus.halfLine[i]);
    if (corpus.fullCut[i] < 4 || corpus.fullCut[i] > columns - 9) abort();
    if (corpus.halfCut[i] > (columns - 16) / 2) abort();
    if (full > size_t(corpus.fullCut[i]) + 2 || full > size_t(columns) - 7) abort();
    if (half > size_t(corpus.halfCut[i]) + 1) abort();
  }
  releaseCorpus(corpus);
  return 0;
}
