// Text from outside the DOS/V world (file names, the system's messages, a comment given on the
// command line) turned into the Shift-JIS the screen and the report hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kombalt {

// Each UTF-8 character as its CP932 bytes; a character with no CP932 form, and any byte that is
// no valid UTF-8, become "?".
std::string shiftJisFromUtf8(std::string_view utf8);

// A byte that starts a double-byte character: 81h to 9Fh or E0h to FCh.
bool isShiftJisLead(uint8_t b);

}  // namespace kombalt
