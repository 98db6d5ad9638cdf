// A lean byte stream of the benchmark's screens, written to the terminal it runs in, to set the
// program's figures beside: the same updates (a Paging screen, one scroll step) in the fewest
// bytes this encoder knows (one CUP a row, SGR only for the half that changed, the glyphs), one
// write an update, timed between two answers to the status request like the program's stamps.
// Usage, in an 80 x 25 terminal: kombalt_lean_stream [DATA_FILE]
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "platform/clock.h"
#include "platform/glyphs.h"
#include "screen/vram_ops.h"

namespace {

using namespace kombalt;
constexpr int kCols = 80, kRows = 25, kLastRow = 24, kBottom = 23;

struct Cells {
  uint16_t c[kRows][kCols];
};

int gTty = -1;

void writeAll(const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    const ssize_t n = write(gTty, s.data() + at, s.size() - at);
    if (n <= 0) return;
    at += size_t(n);
  }
}

// Waits for the answer to CSI 5 n: the terminal has parsed everything before it.
void barrier() {
  writeAll("\x1b[5n");
  std::string seen;
  while (seen.find("\x1b[0n") == std::string::npos) {
    pollfd p{gTty, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return;
    char buf[256];
    const ssize_t n = read(gTty, buf, sizeof buf);
    if (n > 0) seen.append(buf, size_t(n));
  }
}

void sgr(std::string& out, int& fg, int& bg, uint8_t attr) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int f = attr & 15, b = attr >> 4;
  if (f == fg && b == bg) return;
  out += "\x1b[";
  if (f != fg) out += std::to_string((f < 8 ? 30 : 90) + kAnsi[f & 7]);
  if (f != fg && b != bg) out += ';';
  if (b != bg) out += std::to_string((b < 8 ? 40 : 100) + kAnsi[b & 7]);
  out += 'm';
  fg = f, bg = b;
}

void encodeRow(std::string& out, const Cells& s, int row, int& fg, int& bg) {
  out += "\x1b[" + std::to_string(row + 1) + "H";
  for (int c = 0; c < kCols;) {
    const uint8_t ch = uint8_t(s.c[row][c]), attr = uint8_t(s.c[row][c] >> 8);
    sgr(out, fg, bg, attr);
    const platform::Glyph* pair =
        c + 1 < kCols ? platform::cp932PairGlyph(ch, uint8_t(s.c[row][c + 1])) : nullptr;
    if (pair) {
      out += pair->text();
      if (pair->width == platform::GlyphWidth::Ambiguous) out += ' ';
      c += 2;
    } else {
      out += platform::singleByteGlyph(ch).text();
      ++c;
    }
  }
}

void putLine(Cells& s, int row, int label, const char* text) {
  char lb[8];
  formatLineNumber(lb, label);
  for (int c = 0; c < kCols; ++c) s.c[row][c] = 0x1020;
  int c = 0;
  for (const char* p = lb; *p && c < kCols; ++p) s.c[row][c++] = uint16_t(0x1A00 | uint8_t(*p));
  s.c[row][c++] = 0x1A05;
  for (const char* p = text; *p && c < kCols; ++p) s.c[row][c++] = uint16_t(0x1F00 | uint8_t(*p));
  if (c < kCols) s.c[row][c] = 0x1E1B;
}

struct Part {
  const char* name;
  std::vector<std::string> updates;
};

Part pagingDirect(const TestCorpus& t) {
  Part p{"Paging, a screen an update", {}};
  Cells s{};
  int label = 1;
  int fg = -1, bg = -1;
  for (int pass = 0; pass < 60; ++pass)
    for (int k = 0; k < 255 / kLastRow; ++k) {
      std::string out;
      for (int r = 1; r < kLastRow; ++r) putLine(s, r, label++, t.fullLine[k * kLastRow + r - 1]);
      for (int r = 1; r < kLastRow; ++r) encodeRow(out, s, r, fg, bg);
      p.updates.push_back(out);
    }
  return p;
}

// The BIOS scroll step: the region scrolls, the opened row is painted, the new row is written.
Part scrollBios(const TestCorpus& t) {
  Part p{"full scroll, BIOS step", {}};
  Cells s{};
  int fg = -1, bg = -1;
  for (int i = kLastRow; i <= 256; ++i) {
    std::string out = i == kLastRow ? "\x1b[2;24r" : "";
    out += "\x1b[S";
    putLine(s, kBottom, i, t.fullLine[i - 1]);
    encodeRow(out, s, kBottom, fg, bg);
    p.updates.push_back(out);
  }
  for (int i = 256; i >= kLastRow + 1; --i) {
    std::string out = "\x1b[T";
    putLine(s, 1, i - kLastRow, t.fullLine[i - kLastRow - 1]);
    encodeRow(out, s, 1, fg, bg);
    p.updates.push_back(out);
  }
  return p;
}

void time(const Part& p) {
  size_t bytes = 0;
  for (const std::string& u : p.updates) bytes += u.size();
  barrier();
  const uint64_t start = platform::steadyMicros();
  for (const std::string& u : p.updates) writeAll(u);
  barrier();
  const uint64_t micros = platform::steadyMicros() - start;
  fprintf(stderr, "%-28s %5zu updates  %6zu bytes an update  %8.1f ms  %8.0f updates/s\n", p.name,
          p.updates.size(), bytes / p.updates.size(), micros / 1000.0,
          p.updates.size() * 1e6 / double(micros));
}

}  // namespace

int main(int argc, char** argv) {
  TestCorpus corpus{};
  if (buildCorpus(corpus, kCols, argc > 1 ? argv[1] : "KOMBALT.$$$").status !=
      CorpusStatus::Ready) {
    fprintf(stderr, "kombalt_lean_stream: cannot read the test text\n");
    return 1;
  }
  gTty = open("/dev/tty", O_RDWR);
  termios saved{}, raw{};
  tcgetattr(gTty, &saved);
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(gTty, TCSANOW, &raw);
  writeAll("\x1b[?7l\x1b[2J");
  const Part parts[] = {pagingDirect(corpus), scrollBios(corpus)};
  std::vector<std::string> lines;
  for (const Part& p : parts) time(p);
  writeAll("\x1b[0m\x1b[r\x1b[?7h\x1b[2J\x1b[H");
  tcsetattr(gTty, TCSANOW, &saved);
  releaseCorpus(corpus);
  return 0;
}
