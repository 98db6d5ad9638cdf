#include "support/vterm_rig.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>

#include "terminal/glyphs.h"

namespace kombalt::testing {
namespace {

using terminal::GlyphWidth;

uint32_t firstCodepoint(const terminal::Glyph& g) {
  const auto* s = reinterpret_cast<const uint8_t*>(g.utf8);
  if (s[0] < 0x80) return s[0];
  if (s[0] < 0xE0) return uint32_t(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
  return uint32_t(s[0] & 0x0F) << 12 | uint32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
}

// The terminal's own colour that each VGA colour is while its DAC entry holds the VGA default:
// black, blue, green, cyan, red, magenta, brown, light grey and their bright forms, in ANSI order.
constexpr uint32_t kAnsiOfVga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// A changed DAC entry's 6-bit value as the 8-bit one of its 24-bit colour.
constexpr uint32_t kEightBitOfDac[64] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
    65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
    130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
    195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};

constexpr uint32_t kIndexed = 0x1000000, kDefault = 0x2000000;

// The VGA defaults of the 16 text colours, 6 bits a component.
constexpr platform::Rgb6 kVgaText[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                         {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                         {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// What colour the terminal should show for VGA colour c now: a terminal colour or 24-bit RGB.
uint32_t expectedColour(const platform::Machine& m, int c) {
  const platform::Rgb6 d = m.dac[m.paletteRegs[c]];
  if (d == kVgaText[c]) return kIndexed | kAnsiOfVga[c];
  return kEightBitOfDac[d.r] << 16 | kEightBitOfDac[d.g] << 8 | kEightBitOfDac[d.b];
}

uint32_t actualColour(const VTermColor& c) {
  if (VTERM_COLOR_IS_INDEXED(&c)) return kIndexed | c.indexed.idx;
  if (VTERM_COLOR_IS_RGB(&c))
    return uint32_t(c.rgb.red) << 16 | uint32_t(c.rgb.green) << 8 | c.rgb.blue;
  return kDefault;
}

std::string colourName(uint32_t c) {
  std::ostringstream s;
  if (c & kDefault)
    s << "default";
  else if (c & kIndexed)
    s << "idx" << (c & 0xFF);
  else
    s << "rgb" << (c >> 16) << "," << ((c >> 8) & 0xFF) << "," << (c & 0xFF);
  return s.str();
}

struct Expected {
  uint32_t ch;
  int width;
  uint8_t attr;
};

// The cells a terminal should show for one row of what the memory display shows.
std::vector<Expected> expectedRow(const TestMachine& t, int row) {
  const int cols = t.m.columns;
  std::vector<Expected> out(size_t(cols) + 1);
  for (int c = 0; c < cols;) {
    const uint16_t cell = t.display->shown[row * cols + c];
    const uint8_t b = uint8_t(cell), attr = uint8_t(cell >> 8);
    const terminal::Glyph* pair =
        c + 1 < cols && platform::isCp932Lead(b)
            ? terminal::cp932PairGlyph(b, uint8_t(t.display->shown[row * cols + c + 1]))
            : nullptr;
    if (pair && pair->width == GlyphWidth::Wide) {
      out[c] = {firstCodepoint(*pair), 2, attr};
      out[c + 1] = {0xFFFFFFFF, 1, attr};
      c += 2;
    } else if (pair) {
      out[c] = {firstCodepoint(*pair), 1, attr};
      out[c + 1] = {' ', 1, attr};
      c += 2;
    } else {
      out[c] = {firstCodepoint(terminal::singleByteGlyph(b)), 1, attr};
      c += 1;
    }
  }
  return out;
}

void onOutput(const char* s, size_t len, void* user) {
  static_cast<VtermRig*>(user)->answers.append(s, len);
}

int onProp(VTermProp prop, VTermValue* val, void* user) {
  auto* rig = static_cast<VtermRig*>(user);
  rig->propsSet.push_back(int(prop));
  if (prop == VTERM_PROP_CURSORVISIBLE) rig->cursorVisible = val->boolean;
  return 1;
}

const VTermScreenCallbacks kCallbacks = {nullptr, nullptr, nullptr, onProp,
                                         nullptr, nullptr, nullptr, nullptr};

}  // namespace

VtermRig::VtermRig(int rows, int columns, terminal::TerminalCaps caps) : t(sized(rows, columns)) {
  vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, onOutput, this);
  screen = vterm_obtain_screen(vt);
  state = vterm_obtain_state(vt);
  vterm_screen_set_callbacks(screen, &kCallbacks, this);
  vterm_screen_reset(screen, 1);
  display = std::make_unique<terminal::TerminalDisplay>(t.m, *this, caps);
  t.m.displays.push_back(display.get());
  display->begin(t.m);
}

VtermRig::~VtermRig() {
  t.m.displays.pop_back();
  vterm_free(vt);
}

namespace {

// The code points the glyph table sends for ambiguous glyphs.
const std::set<uint32_t>& ambiguousCodepoints() {
  static const std::set<uint32_t> set = [] {
    std::set<uint32_t> out;
    const terminal::GlyphTables& g = terminal::glyphTables();
    for (const terminal::Glyph& x : g.single)
      if (x.width == GlyphWidth::Ambiguous) out.insert(firstCodepoint(x));
    for (const auto& row : g.pairs)
      for (const terminal::Glyph& x : row)
        if (x.length && x.width == GlyphWidth::Ambiguous) out.insert(firstCodepoint(x));
    return out;
  }();
  return set;
}

// Every ambiguous glyph outside the escape sequences becomes 〓, which every terminal draws wide.
std::string widened(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = uint8_t(bytes[i]);
    if (b == 0x1B) {  // a sequence, up to its final byte
      size_t j = i + 1;
      if (j < bytes.size() && bytes[j] == '[')
        for (++j; j < bytes.size() && (uint8_t(bytes[j]) < 0x40 || uint8_t(bytes[j]) > 0x7E);) ++j;
      out.append(bytes.substr(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
    terminal::Glyph g{};
    memcpy(g.utf8, bytes.data() + i, std::min(n, bytes.size() - i));
    out += ambiguousCodepoints().count(firstCodepoint(g)) ? "\xe3\x80\x93" : bytes.substr(i, n);
    i += n;
  }
  return out;
}

}  // namespace

void VtermRig::write(std::string_view bytes) {
  output.append(bytes);
  ++writes;
  const std::string shown = widenAmbiguous ? widened(bytes) : std::string(bytes);
  vterm_input_write(vt, shown.data(), shown.size());
}

std::string& VtermRig::sent() {
  display->flush(terminal::FlushReason::Stamp);
  return output;
}

std::string VtermRig::mismatches(int limit) const {
  display->flush(terminal::FlushReason::Stamp);
  std::ostringstream s;
  int found = 0;
  for (int r = 0; r < t.m.rows && found < limit; ++r) {
    const auto row = expectedRow(t, r);
    for (int c = 0; c < t.m.columns && found < limit; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      const Expected& e = row[c];
      uint32_t got = cell.chars[0] == 0 ? ' ' : cell.chars[0];
      const bool rightHalf = e.ch == 0xFFFFFFFF;
      const bool charOk =
          rightHalf ? (cell.chars[0] == 0xFFFFFFFF || cell.chars[0] == 0) : got == e.ch;
      const bool widthOk = rightHalf || cell.width == e.width;
      const uint32_t fg = expectedColour(t.m, e.attr & 15), bg = expectedColour(t.m, e.attr >> 4);
      // libvterm keeps no colours of its own for the right half of a wide glyph.
      const bool colourOk =
          rightHalf || (actualColour(cell.fg) == fg && actualColour(cell.bg) == bg);
      if (charOk && widthOk && colourOk) continue;
      ++found;
      s << "(" << r << "," << c << "): expected U+" << std::hex << e.ch << " w" << std::dec
        << e.width << " " << colourName(fg) << "/" << colourName(bg) << ", libvterm U+" << std::hex
        << cell.chars[0] << " w" << std::dec << int(cell.width) << " "
        << colourName(actualColour(cell.fg)) << "/" << colourName(actualColour(cell.bg)) << "\n";
    }
  }
  return s.str();
}

bool VtermRig::cursorAgrees() const {
  display->flush(terminal::FlushReason::Stamp);
  if ((t.m.cursorShape & 0x2000) || !cursorVisible) return true;
  VTermPos pos{};
  vterm_state_get_cursorpos(state, &pos);
  return pos.row == t.m.cursorRow && pos.col == t.m.cursorCol;
}

namespace {

// Columns a glyph takes on a terminal with narrow ambiguous glyphs.
int glyphColumns(uint32_t cp) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  const locale_t previous = uselocale(utf8);
  const int w = wcwidth(wchar_t(cp));
  uselocale(previous);
  return w == 2 ? 2 : 1;
}

std::vector<int> csiParams(const std::string& bytes, size_t from, size_t to) {
  std::vector<int> params{0};
  for (size_t k = from; k < to; ++k) {
    if (bytes[k] == ';')
      params.push_back(0);
    else if (bytes[k] >= '0' && bytes[k] <= '9')
      params.back() = params.back() * 10 + (bytes[k] - '0');
  }
  return params;
}

// The CSI sequence that starts at `at` (ESC [): where it ends, its final byte and parameters.
struct Csi {
  size_t next;  // the byte after it
  char final;
  bool privateMode;
  std::vector<int> params;
};
Csi parseCsi(const std::string& bytes, size_t at) {
  size_t j = at + 2;
  while (j < bytes.size() && (uint8_t(bytes[j]) < 0x40 || uint8_t(bytes[j]) > 0x7E)) ++j;
  return {j + 1, bytes[j], bytes[at + 2] == '?', csiParams(bytes, at + 2, j)};
}

// The code point of the UTF-8 glyph at `at`, and how many bytes it takes.
std::pair<uint32_t, size_t> decodeGlyph(const std::string& bytes, size_t at) {
  const auto b = uint8_t(bytes[at]);
  const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : 2;
  uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : (b & 0x0F);
  for (int k = 1; k <= extra; ++k) cp = cp << 6 | (uint8_t(bytes[at + size_t(k)]) & 0x3F);
  return {cp, size_t(extra) + 1};
}

}  // namespace

std::string checkMarginPrints(const std::string& bytes, int columns) {
  bool marginsMode = false, atMargin = false;
  int right = columns - 1, col = 0;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = uint8_t(bytes[i]);
    if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      const Csi csi = parseCsi(bytes, i);
      const char final = csi.final;
      const std::vector<int>& p = csi.params;
      if (csi.privateMode && p[0] == 69 && (final == 'h' || final == 'l')) {
        marginsMode = final == 'h';
        if (!marginsMode) right = columns - 1;
      } else if (final == 's' && marginsMode) {
        right = p.size() > 1 && p[1] > 0 ? p[1] - 1 : columns - 1;
        col = 0, atMargin = false;
      } else if (final == 'H' || final == 'r') {
        col = final == 'H' && p.size() > 1 && p[1] > 0 ? p[1] - 1 : 0;
        atMargin = false;
      }
      i = csi.next;
      continue;
    }
    if (b == 0x1B) {
      i += 2;
      continue;
    }
    const auto [cp, length] = decodeGlyph(bytes, i);
    if (atMargin)
      return "a glyph after the margin column without a cursor move, at byte " + std::to_string(i);
    col += glyphColumns(cp);
    atMargin = marginsMode && right < columns - 1 && col - 1 == right;
    i += length;
  }
  return {};
}

std::string checkRendererBytes(const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    if (b == 0x1B) {
      if (i + 1 >= n) return "ESC at the end";
      if (p[i + 1] == '7' || p[i + 1] == '8' || p[i + 1] == 'D' || p[i + 1] == 'M') {
        i += 2;
        continue;
      }
      if (p[i + 1] != '[')
        return "ESC followed by " + std::to_string(p[i + 1]) + " at " + std::to_string(i);
      size_t j = i + 2;
      while (j < n && ((p[j] >= '0' && p[j] <= '9') || p[j] == ';' || p[j] == '?' || p[j] == ' ' ||
                       p[j] == '$'))
        ++j;
      if (j >= n) return "CSI cut off at " + std::to_string(i);
      if (std::string("HmrsSTlhqnpcKJ").find(char(p[j])) == std::string::npos)
        return std::string("CSI with final ") + char(p[j]) + " at " + std::to_string(i);
      if (bytes.compare(i, 5, "\x1b[?7h") == 0 || bytes.compare(i, 5, "\x1b[?7l") == 0)
        return "autowrap changed at " + std::to_string(i);
      i = j + 1;
      continue;
    }
    if (b < 0x20 || b == 0x7F)
      return "control byte " + std::to_string(b) + " at " + std::to_string(i);
    int extra = b < 0x80 ? 0 : (b >= 0xC2 && b < 0xE0) ? 1 : (b >= 0xE0 && b < 0xF0) ? 2 : -1;
    if (extra < 0) return "invalid UTF-8 lead " + std::to_string(b) + " at " + std::to_string(i);
    if (i + size_t(extra) >= n + (extra == 0)) return "UTF-8 cut off at " + std::to_string(i);
    uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : (b & 0x0F);
    for (int k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return "invalid UTF-8 continuation at " + std::to_string(i);
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    if (cp >= 0x80 && cp < 0xA0) return "C1 control at " + std::to_string(i);
    i += size_t(extra) + 1;
  }
  return {};
}

std::string checkNoWrap(const std::string& bytes, int columns) {
  int col = 0;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = uint8_t(bytes[i]);
    if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      const Csi csi = parseCsi(bytes, i);
      const std::vector<int>& p = csi.params;
      if (csi.final == 'H') col = p.size() > 1 && p[1] > 0 ? p[1] - 1 : 0;
      if ((csi.final == 'r' || csi.final == 's') && !csi.privateMode) col = 0;  // DECSTBM, DECSLRM
      i = csi.next;
      continue;
    }
    if (b == 0x1B) {  // IND, RI: the column stays
      i += 2;
      continue;
    }
    const auto [cp, length] = decodeGlyph(bytes, i);
    const int width = glyphColumns(cp);
    if (col + width > columns)
      return "a glyph printed with no room left in the row, at byte " + std::to_string(i);
    col += width;
    i += length;
  }
  return {};
}

}  // namespace kombalt::testing
