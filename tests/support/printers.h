// How a failing assertion shows the platform's records: readable fields, never a byte dump.
#pragma once

#include <ostream>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory_display.h"

namespace kombalt::platform {

void PrintTo(const KeyStroke& k, std::ostream* os);
void PrintTo(const InputEvent& e, std::ostream* os);
void PrintTo(const DisplayRequest& r, std::ostream* os);
void PrintTo(const Rgb6& c, std::ostream* os);

}  // namespace kombalt::platform
