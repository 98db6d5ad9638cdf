// Interrupt 16h (AH=01h status, AH=00h read) and DOS direct console input (interrupt 21h AH=07h)
// on the current machine's keyboard buffer.
#pragma once

#include <optional>

#include "platform/keyboard.h"

namespace kombalt::platform {

// AH=01h: the waiting keystroke, left in the buffer; nullopt when none is waiting.
std::optional<KeyStroke> keyboardStatus();
// AH=00h: waits for a keystroke and removes it.
KeyStroke keyboardRead();
// AH=07h: the next keystroke's character; waits, no echo, no Ctrl+C test.
uint8_t dosDirectInput();

}  // namespace kombalt::platform
