#include "platform/keyboard.h"

namespace kombalt::platform {

bool KeyBuffer::push(KeyStroke k) {
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(k);
  return true;
}

std::optional<KeyStroke> KeyBuffer::peek() const {
  if (keys_.empty()) return std::nullopt;
  return keys_.front();
}

std::optional<KeyStroke> KeyBuffer::pop() {
  if (keys_.empty()) return std::nullopt;
  KeyStroke k = keys_.front();
  keys_.pop_front();
  return k;
}

void ScriptedKeyboard::pump(KeyBuffer& buffer, uint32_t ticksNow) {
  while (!script_.empty() && script_.front().atTick <= ticksNow) {
    buffer.push(script_.front().key);
    script_.pop_front();
  }
}

}  // namespace kombalt::platform
