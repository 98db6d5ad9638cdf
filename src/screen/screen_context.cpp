#include "screen/screen_context.h"

#include "platform/bios_data.h"
#include "platform/video.h"

namespace kombalt {

ScreenContext screenContext;

void screenInit() {
  using namespace platform;
  screenContext.rows = int16_t(bdaReadByte(bda::kRowsLessOne) + 1);
  screenContext.columns = int16_t(bdaReadByte(bda::kColumns));
  screenContext.charHeight = int16_t(bdaReadByte(bda::kCharHeight));
  screenContext.videoMode = int16_t(bdaReadByte(bda::kVideoMode));
  screenContext.vram = videoVirtualVram();
}

void lookupVTextFont(int16_t columns, int16_t rows) {
  using namespace platform;
  int count = 0;
  const VTextEntry* table = videoVTextTable(count);
  if (count == 0) {
    screenContext.fontWidth = 8;
    screenContext.fontHeight = int16_t(bdaReadByte(bda::kCharHeight));
    return;
  }
  const uint8_t mode = bdaReadByte(bda::kVideoMode);
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = table[i].bytes;
    if (e[0] == mode && e[2] == uint8_t(columns) && e[3] == uint8_t(rows)) {
      screenContext.fontWidth = int16_t(e[6]);
      screenContext.fontHeight = int16_t(e[7]);
      return;
    }
  }
}

int16_t getStatusLineCount() {
  return int16_t(platform::videoStatusLines());
}

}  // namespace kombalt
