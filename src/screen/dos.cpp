#include "screen/dos.h"

#include "platform/bios_data.h"
#include "platform/process.h"

namespace kombalt {

DosDate getDosDate() {
  const platform::DateTime now = platform::dosDateTime();
  return DosDate{now.year, now.day, now.month};
}

DosTime getDosTime() {
  const platform::DateTime now = platform::dosDateTime();
  return DosTime{now.minute, now.hour, now.hundredths, now.second};
}

void exitProcess(int16_t status) {
  platform::processExit(status);
}

}  // namespace kombalt
