#include "support/test_machine.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

#include "screen/screen_context.h"

namespace kombalt::testing {
namespace {

std::string picture(const std::vector<Cell>& cells, int columns, int top, int bottom) {
  std::string out;
  for (int r = top; r <= bottom; ++r) {
    for (int c = 0; c < columns; ++c) {
      const uint8_t ch = uint8_t(cells[r * columns + c]);
      if (ch == ' ')
        out += "·";
      else if (ch > 0x20 && ch < 0x7F)
        out += char(ch);
      else
        out += '?';
    }
    out += '\n';
  }
  return out;
}

}  // namespace

std::string sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* o = out.data();
  size_t il = utf8.size(), ol = out.size();
  iconv(cd, &in, &il, &o, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

void PrintTo(const SjisText& text, std::ostream* os) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  std::string out;
  char* in = const_cast<char*>(text.bytes.data());
  size_t left = text.bytes.size();
  while (left > 0) {
    char buf[256];
    char* o = buf;
    size_t room = sizeof buf;
    const size_t r = iconv(cd, &in, &left, &o, &room);
    out.append(buf, size_t(o - buf));
    if (r == size_t(-1) && errno != E2BIG) {  // no CP932 here: the byte as it is
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", uint8_t(*in));
      out += hex;
      ++in, --left;
    }
  }
  iconv_close(cd);
  *os << '"' << out << '"';
}

std::string shownText(const TestMachine& t, int row, int col, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += char(t.shownChar(row, col + i));
  return out;
}

int chosenMenuItem(const platform::Machine& m, int first, int count) {
  if (count == 22 && first % m.columns == 3 && uint8_t(m.vram[size_t(first)] >> 8) == 0x31)
    return first / m.columns - 3;
  return -1;
}

void RunLog::showCells(const platform::Machine& m, int first, int count, platform::Source why) {
  if (why != platform::Source::Redraw) return;
  if (const int item = chosenMenuItem(m, first, count); item >= 0) chosenItems.push_back(item);
}

void KeysWhenShown::pump(platform::KeyBuffer& buffer, uint32_t) {
  if (script_.empty() || buffer.size() > 0) return;
  if (script_.front().first.empty()) {  // right after the one before
    buffer.push(script_.front().second);
    script_.erase(script_.begin());
    return;
  }
  // Only a screen that changed since the last look can show the text.
  if (t_.display->log.size() == seen_) return;
  seen_ = t_.display->log.size();
  for (int r = 0; r < t_.m.rows; ++r)
    if (shownText(t_, r, 0, t_.m.columns).find(script_.front().first) != std::string::npos) {
      buffer.push(script_.front().second);
      script_.erase(script_.begin());
      return;
    }
}

uint32_t StampClock::ticksSinceMidnight() {
  if (++reads_ % 2000 == 0) ++ticks_;
  return ticks_;
}

platform::MachineConfig sized(int rows, int columns) {
  platform::MachineConfig c;
  c.rows = rows;
  c.columns = columns;
  return c;
}

TestMachine::TestMachine(platform::MachineConfig config) {
  platform::powerOn(m, config);
  display = std::make_unique<platform::MemoryDisplay>(m);
  m.displays.push_back(display.get());
  m.keySource = &keys;
  m.clock = &clock;
  m.processExit = &exit;
  platform::setCurrentMachine(&m);
  screenContext = ScreenContext{};
  screenInit();
}

TestMachine::~TestMachine() {
  platform::setCurrentMachine(nullptr);
}

std::string TestMachine::shown(int top, int bottom) const {
  return picture(display->shown, m.columns, top, bottom);
}
std::string TestMachine::vram(int top, int bottom) const {
  return picture(m.vram, m.columns, top, bottom);
}
uint8_t TestMachine::shownChar(int r, int c) const {
  return uint8_t(display->shown[r * m.columns + c]);
}
uint8_t TestMachine::shownAttr(int r, int c) const {
  return uint8_t(display->shown[r * m.columns + c] >> 8);
}
uint8_t TestMachine::vramChar(int r, int c) const {
  return uint8_t(m.vram[r * m.columns + c]);
}
uint8_t TestMachine::vramAttr(int r, int c) const {
  return uint8_t(m.vram[r * m.columns + c] >> 8);
}

}  // namespace kombalt::testing
