#include "support/printers.h"

#include <iomanip>

namespace kombalt::platform {
namespace {

const char* sourceName(Source s) {
  switch (s) {
    case Source::Redraw:
      return "Redraw";
    case Source::WriteString:
      return "WriteString";
    case Source::WriteCells:
      return "WriteCells";
    case Source::Teletype:
      return "Teletype";
    case Source::Scroll:
      return "Scroll";
    case Source::Palette:
      return "Palette";
  }
  return "?";
}

}  // namespace

void PrintTo(const KeyStroke& k, std::ostream* os) {
  *os << std::hex << std::uppercase << "{scan " << std::setw(2) << std::setfill('0') << int(k.scan)
      << "h, char " << std::setw(2) << int(k.ch) << "h}" << std::dec;
}

void PrintTo(const DisplayRequest& r, std::ostream* os) {
  *os << sourceName(r.source);
  if (r.source == Source::Scroll)
    *os << " rows " << r.first << " to " << r.count;
  else if (r.source == Source::Palette)
    *os << " DAC " << r.first;
  else
    *os << " cells " << r.first << " +" << r.count;
}

void PrintTo(const Rgb6& c, std::ostream* os) {
  *os << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

}  // namespace kombalt::platform

namespace kombalt::terminal {
namespace {

const char* eventName(InputEvent::Kind k) {
  switch (k) {
    case InputEvent::Key:
      return "Key";
    case InputEvent::StatusReport:
      return "StatusReport";
    case InputEvent::CursorReport:
      return "CursorReport";
    case InputEvent::DeviceAttributes:
      return "DeviceAttributes";
    case InputEvent::ModeReport:
      return "ModeReport";
    case InputEvent::SecondaryAttributes:
      return "SecondaryAttributes";
    case InputEvent::TerminalVersion:
      return "TerminalVersion";
    case InputEvent::CursorStyle:
      return "CursorStyle";
  }
  return "?";
}

}  // namespace

void PrintTo(const InputEvent& e, std::ostream* os) {
  *os << eventName(e.kind);
  if (e.kind == InputEvent::Key) {
    *os << ' ';
    platform::PrintTo(e.key, os);
  } else if (e.kind == InputEvent::CursorReport || e.kind == InputEvent::ModeReport) {
    *os << " (" << e.a << ", " << e.b << ")";
  }
  if (!e.text.empty()) *os << " \"" << e.text << "\"";
}

}  // namespace kombalt::terminal
