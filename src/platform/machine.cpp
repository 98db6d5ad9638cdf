#include "platform/machine.h"

#include <algorithm>
#include <cstdlib>

#include "platform/process.h"

namespace kombalt::platform {
namespace {

Machine* gCurrent = nullptr;

// The 16 text colours in VGA order, 6-bit components.
constexpr Rgb6 kTextColours[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

constexpr uint8_t kDefaultPaletteRegs[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                             0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace

Rgb6 vgaDefaultDac(int index) {
  for (int c = 0; c < 16; ++c)
    if (kDefaultPaletteRegs[c] == index) return kTextColours[c];
  return Rgb6{0, 0, 0};
}

Rgb6 vgaTextColour(int c) {
  return kTextColours[c & 15];
}

uint8_t videoModeForSize(int rows, int columns) {
  if (rows == 25 && columns == 80) return 0x03;
  if (rows >= 24 && columns >= 80) return 0x70;
  return kTooSmallMode;
}

void powerOn(Machine& m, const MachineConfig& config) {
  m.rows = std::clamp(config.rows, 1, 255);
  m.columns = std::clamp(config.columns, 1, 255);
  m.vram.assign(size_t(m.rows) * size_t(m.columns), Cell(0x0720));
  m.writtenRows.assign(size_t(m.rows), 0);
  m.videoMode = config.videoMode ? config.videoMode : videoModeForSize(m.rows, m.columns);
  m.charHeight = config.charHeight;
  m.cursorRow = m.cursorCol = 0;
  m.cursorShape = 0x0607;
  std::copy(std::begin(kDefaultPaletteRegs), std::end(kDefaultPaletteRegs), m.paletteRegs.begin());
  for (int i = 0; i < 256; ++i) m.dac[i] = vgaDefaultDac(i);
  m.keys.clear();
  m.statusLines = config.statusLines;
  m.vtextTable.clear();
  if (config.vtextTable) {
    VTextEntry e{};
    e.bytes[0] = m.videoMode;
    e.bytes[2] = uint8_t(m.columns);
    e.bytes[3] = uint8_t(m.rows + m.statusLines);
    e.bytes[6] = config.fontWidth;
    e.bytes[7] = config.fontHeight;
    m.vtextTable.push_back(e);
  }
}

void setCurrentMachine(Machine* m) {
  gCurrent = m;
}

Machine& currentMachine() {
  if (!gCurrent) std::abort();  // a service before start-up is a programming error
  return *gCurrent;
}

void endServiceCall(Machine& m) {
  for (Display* d : m.displays) d->endCall(m);
}

void RealExit::exit(int status) {
  endProcess(status);
}

}  // namespace kombalt::platform
