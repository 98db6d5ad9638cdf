// Interrupt 16h (AH=01h status, AH=00h read) and DOS direct console input (interrupt 21h AH=07h)
// on the current machine's keyboard buffer, and the wait for a key that the pauses use.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

namespace kombalt::platform {

// AH=01h: the waiting keystroke, left in the buffer; nullopt when none is waiting. Never waits.
std::optional<KeyStroke> keyboardStatus();
// AH=00h: waits for a keystroke and removes it.
KeyStroke keyboardRead();
// AH=07h: the next keystroke's character; waits, no echo, no Ctrl+C test.
uint8_t dosDirectInput();

constexpr uint32_t kWaitForever = 0xFFFFFFFF;
// Waits until a keystroke is in the buffer (true) or the tick count has run `ticks` past `start`
// (false), counting across midnight. Blocks in the key source meanwhile; never spins.
bool keyboardWait(uint32_t start, uint32_t ticks);

}  // namespace kombalt::platform
