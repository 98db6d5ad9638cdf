// The BIOS keyboard buffer and the sources that fill it. A source is asked for keys whenever the
// keyboard services look at the buffer, the way the keyboard interrupt would have filled it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace kombalt::platform {

struct KeyStroke {
  uint8_t scan;
  uint8_t ch;  // 0 for an extended key
  bool operator==(const KeyStroke&) const = default;
};

// Room for a pasted line; when full, new keys are dropped.
class KeyBuffer {
 public:
  static constexpr size_t kCapacity = 256;
  bool push(KeyStroke k);
  std::optional<KeyStroke> peek() const;
  std::optional<KeyStroke> pop();
  size_t size() const { return keys_.size(); }
  void clear() { keys_.clear(); }

 private:
  std::deque<KeyStroke> keys_;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Moves whatever has arrived into the buffer; never waits.
  virtual void pump(KeyBuffer& buffer, uint32_t ticksNow) = 0;
  // Blocks until input arrives, `timeoutMicros` pass (-1: no limit) or a signal comes, then
  // pumps. A source with nothing to block on just pumps.
  virtual void wait(KeyBuffer& buffer, uint32_t ticksNow, int64_t /*timeoutMicros*/) {
    pump(buffer, ticksNow);
  }
};

// Keys for tests: each becomes available once the tick count reaches its `atTick`.
class ScriptedKeyboard final : public KeySource {
 public:
  struct Timed {
    KeyStroke key;
    uint32_t atTick;
  };
  void add(KeyStroke k, uint32_t atTick = 0) { script_.push_back({k, atTick}); }
  size_t pending() const { return script_.size(); }
  void pump(KeyBuffer& buffer, uint32_t ticksNow) override;

 private:
  std::deque<Timed> script_;
};

// Scan codes of the PC keyboard that the decoder and the tests name.
namespace scan {
constexpr uint8_t kEscape = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C;
constexpr uint8_t kF1 = 0x3B, kF10 = 0x44, kF11 = 0x85, kF12 = 0x86;
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D;
constexpr uint8_t kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kInsert = 0x52, kDelete = 0x53;
constexpr uint8_t kCtrlHome = 0x77;
}  // namespace scan

}  // namespace kombalt::platform
