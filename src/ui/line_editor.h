// A one-line editor for Shift-JIS text: edits a caller's buffer in place on one screen row,
// steps over whole characters by a width map kept beside the text, inserts or overwrites, and
// ends on a control key that is not one of its editing keys.
#pragma once

#include <cstdint>

namespace kombalt {

// A byte that starts a double-byte character: top three bits 100 or 111.
inline bool isLeadByte(uint8_t b) {
  return (b & 0xE0) == 0x80 || (b & 0xE0) == 0xE0;
}

// Inserts `b` at `position` (< the text's length); a text that was already maxLen bytes long or
// longer keeps its length, losing its last byte. Nothing when position is at or past the end.
char* insertByteLimited(char* text, uint8_t b, int position, int maxLen);
char* deleteByte(char* text, int position);
// 2 at the first byte of a double-byte character, 1 at every other byte.
void buildWidthMap(const char* text, uint8_t* map);
void writeBlanks(int count);

// The buffer must hold maxLen + 2 bytes (maxLen at most 254). Returns the key that ended the edit.
uint16_t editLine(int16_t row, int16_t col, char* buffer, int16_t maxLen, int16_t cursorAtEnd);

}  // namespace kombalt
