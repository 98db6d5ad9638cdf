// libFuzzer target: any byte stream, cut into reads at bytes chosen by the input itself, must
// decode without a fault, and only into keystrokes a PC keyboard could give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kombalt::terminal;
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  uint64_t now = 1000000;
  size_t i = 0;
  while (i < size) {
    // The first byte of each chunk sets its length and how long after the last one it came.
    const size_t len = std::min<size_t>(size - i - 1, data[i] & 0x0F);
    now += uint64_t(data[i] >> 4) * 5000;
    decoder.feed(data + i + 1, len, now, events);
    i += len + 1;
  }
  decoder.expire(now + 10000000, events);
  for (const InputEvent& e : events) {
    if (e.kind != InputEvent::Key) continue;
    // A key is a character (scan code free) or an extended key with a PC scan code.
    if (e.key.ch == 0 && (e.key.scan == 0 || e.key.scan > 0x86)) abort();
  }
  if (decoder.deadline() != 0) abort();  // every wait ran out
  return 0;
}
