#include "ui/line_editor.h"

#include <algorithm>
#include <cstring>

#include "screen/bios_text.h"
#include "screen/keyboard_clock.h"

namespace kombalt {
namespace {

constexpr int kMapSize = 256;

bool isTrailByte(uint8_t b) {
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

struct Editor {
  int16_t row, col;
  char* text;
  int maxLen;
  int len = 0, cursor = 0;
  bool insertMode = true;
  uint8_t pendingKey = 0;  // a key read in place of a missing second byte
  uint8_t map[kMapSize] = {};

  int widthBefore() const { return cursor > 1 ? map[cursor - 2] : 1; }
  int widthAt() const { return cursor < len ? map[cursor] : 1; }
  void place(int at) const { setCursor(row, int16_t(col + at)); }
  void rewriteFrom(int at) const {
    place(at);
    putStringAtCursor(text + at);
  }

  void removeAt(int at, int count) {
    count = std::min(count, len - at);
    for (int i = 0; i < count; ++i) deleteByte(text, at);
    std::memmove(map + at, map + at + count, size_t(len - at - count));
    len -= count;
  }

  void storeByte(uint8_t b, uint8_t width, bool lastOfCharacter);
  void typeCharacter(uint8_t first);
  uint16_t run();

  void home() { cursor = 0; }
  void right() {
    if (cursor < len) cursor = std::min(cursor + widthAt(), len);
  }
  void end() {
    place(len);
    cursor = len;
  }
  void left() {
    if (cursor > 0) cursor -= widthBefore();
  }
  void erase();
  void backspace();
  void toggleInsert() {
    insertMode = !insertMode;
    setCursorShape(insertMode ? 2 : 1);
  }
  void clearLine() {
    // A text can be maxLen + 1 bytes long (a double-byte character typed at the last place).
    const int shown = std::max(maxLen, len);
    text[0] = '\0';
    place(0);
    writeBlanks(shown);
    len = cursor = 0;
  }
};

// The editing keys; any other control key (and DEL) ends the edit.
struct EditKey {
  uint8_t code;
  void (Editor::*action)();
};
constexpr EditKey kEditKeys[] = {
    {key::kHome, &Editor::home},
    {key::kRight, &Editor::right},
    {key::kEnd, &Editor::end},
    {key::kDelete, &Editor::erase},
    {key::kBackspace, &Editor::backspace},
    {key::kLeft, &Editor::left},
    {key::kInsert, &Editor::toggleInsert},
    {key::kClearLine, &Editor::clearLine},
};

const EditKey* editKey(uint8_t k) {
  for (const EditKey& e : kEditKeys)
    if (e.code == k) return &e;
  return nullptr;
}

bool endsEdit(uint8_t k) {
  return k == key::kDel || k < 0x20;
}

void Editor::erase() {
  if (cursor >= len) return;
  const int n = std::min(widthAt(), len - cursor);
  removeAt(cursor, n);
  putStringAtCursor(text + cursor);
  writeBlanks(n);
}

void Editor::backspace() {
  if (cursor == 0) return;
  const int before = widthBefore();
  cursor -= before;
  place(cursor);
  removeAt(cursor, before);
  putStringAtCursor(text + cursor);
  writeBlanks(before);
}

// One byte of a typed character at the cursor, by the mode and where the cursor stands.
void Editor::storeByte(uint8_t b, uint8_t width, bool lastOfCharacter) {
  if (cursor >= len) {
    text[cursor] = char(b);
    text[cursor + 1] = '\0';
    map[cursor] = width;
    ++len;
  } else if (insertMode) {
    const bool full = len >= maxLen;
    insertByteLimited(text, b, cursor, maxLen);
    std::memmove(map + cursor + 1, map + cursor, size_t(len - cursor - (full ? 1 : 0)));
    map[cursor] = width;
    if (!full) ++len;
  } else {
    // Overwriting the first byte of a double-byte character with the last byte of the new one
    // would leave its second byte alone: it becomes a blank.
    if (lastOfCharacter && map[cursor] == 2 && cursor + 1 < len) text[cursor + 1] = ' ';
    text[cursor] = char(b);
    map[cursor] = width;
  }
  ++cursor;
}

void Editor::typeCharacter(uint8_t first) {
  if (cursor >= maxLen) {
    cursor = len;
    return;
  }
  const int w = isLeadByte(first) ? 2 : 1;
  uint8_t second = 0;
  if (w == 2) {
    // The second byte follows at once; wait a moment for it, and drop a character without one.
    const TickCount start = readTicks();
    while ((second = uint8_t(readKey())) == 0 && waitForKey(start, 2)) {
    }
    if (!isTrailByte(second)) {
      pendingKey = second;  // not part of the character: it is a key of its own
      return;
    }
  }
  storeByte(first, uint8_t(w), w == 1);
  if (w == 2) storeByte(second, 1, true);
  // An insertion into a full text may have pushed out the second byte of its last character.
  if (len > 0 && map[len - 1] == 2) {
    text[len - 1] = ' ';
    map[len - 1] = 1;
  }
  rewriteFrom(cursor - w);
}

uint16_t Editor::run() {
  for (;;) {
    place(cursor);
    uint8_t k = pendingKey;
    pendingKey = 0;
    while (k == 0) {
      waitForKey(readTicks(), kForever);
      k = uint8_t(readKey());
    }
    place(cursor);
    if (const EditKey* e = editKey(k))
      (this->*e->action)();
    else if (endsEdit(k))
      return k;
    else
      typeCharacter(k);
  }
}

}  // namespace

char* insertByteLimited(char* text, uint8_t b, int position, int maxLen) {
  const int length = int(strlen(text));
  if (position < 0 || position >= length) return text;
  // A full text keeps its length: its last byte is not moved but dropped, so nothing is written
  // past its terminator.
  const bool full = length >= maxLen;
  const int moved = length - position + (full ? -1 : 1);  // at least 0: position < length
  std::memmove(text + position + 1, text + position, size_t(moved));
  text[position] = char(b);
  return text;
}

char* deleteByte(char* text, int position) {
  const int length = int(strlen(text));
  if (position < 0 || position >= length) return text;
  std::memmove(text + position, text + position + 1, size_t(length - position));
  return text;
}

void buildWidthMap(const char* text, uint8_t* map) {
  for (int i = 0; text[i] != '\0'; ++i) {
    if (isLeadByte(uint8_t(text[i]))) {
      map[i] = 2;
      if (text[i + 1] == '\0') return;
      map[++i] = 1;
    } else {
      map[i] = 1;
    }
  }
}

void writeBlanks(int count) {
  for (int i = 0; i < count; ++i) biosTeletype(' ');
}

uint16_t editLine(int16_t row, int16_t col, char* buffer, int16_t maxLen, int16_t cursorAtEnd) {
  Editor e{row, col, buffer, std::clamp<int>(maxLen, 0, kMapSize - 2)};
  if (strlen(buffer) > size_t(kMapSize - 1)) buffer[kMapSize - 1] = '\0';
  e.len = int(strlen(buffer));
  e.cursor = cursorAtEnd ? e.len : 0;
  buildWidthMap(buffer, e.map);
  e.place(0);
  putStringAtCursor(buffer);
  e.place(0);
  setCursorShape(2);
  if (e.cursor > 0 && e.map[e.cursor - 1] == 2) --e.cursor;  // the text ends in a lone first byte
  return e.run();
}

}  // namespace kombalt
