// DOS services of the run: the date and time of day, and ending the process (function 4Ch).
#pragma once

#include <cstdint>

namespace kombalt {

struct DosDate {
  uint16_t year;
  uint8_t day, month;
};

struct DosTime {
  uint8_t minute, hour, hundredths, second;
};

DosDate getDosDate();  // interrupt 21h AH=2Ah
DosTime getDosTime();  // interrupt 21h AH=2Ch
// Ends the process through the normal exit path: open streams are flushed and closed.
[[noreturn]] void exitProcess(int16_t status);

}  // namespace kombalt
