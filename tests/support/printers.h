// How a failing assertion shows the platform's records: readable fields, never a byte dump.
#pragma once

#include <ostream>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory_display.h"
#include "terminal/key_decoder.h"

namespace kombalt::platform {

void PrintTo(const KeyStroke& k, std::ostream* os);
void PrintTo(const DisplayRequest& r, std::ostream* os);
void PrintTo(const Rgb6& c, std::ostream* os);

}  // namespace kombalt::platform

namespace kombalt::terminal {

void PrintTo(const InputEvent& e, std::ostream* os);

}  // namespace kombalt::terminal
