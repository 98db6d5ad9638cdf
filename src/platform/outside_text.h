// Text from outside the program (the environment, the terminal's answers, the command line) made
// safe to store and to show: valid UTF-8 without control characters.
#pragma once

#include <string>
#include <string_view>

namespace kombalt {

// Each byte that does not belong to a valid UTF-8 character, and each control character (C0, DEL
// and C1), becomes U+FFFD; everything else stays as it is.
std::string validUtf8(std::string_view text);

}  // namespace kombalt
