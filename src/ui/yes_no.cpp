#include "ui/yes_no.h"

#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"
#include "screen/vram_ops.h"

namespace kombalt {

int16_t askYesNo(int16_t row, int16_t col) {
  const int16_t yes = int16_t(col + 4), no = int16_t(col + 8);
  biosPutString(row, col, "OK? YES NO ", 0x0F);
  int16_t choice = yes;
  invertAttrRow(row, choice, 3);
  auto moveTo = [&](int16_t to) {
    if (choice == to) return;
    invertAttrRow(row, choice, 3);
    choice = to;
    invertAttrRow(row, choice, 3);
  };
  for (;;) {
    switch (waitKey()) {
      case key::kExtendedRight:
      case key::kRight:
        moveTo(no);
        break;
      case key::kExtendedLeft:
      case key::kLeft:
        moveTo(yes);
        break;
      case key::kEnter:
        return choice == yes ? 0 : 1;
      case key::kEscape:
        return -1;
      default:
        break;
    }
  }
}

}  // namespace kombalt
