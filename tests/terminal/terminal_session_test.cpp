#include "terminal/terminal_session.h"

#include <gtest/gtest.h>

namespace kombalt::terminal {
namespace {

using platform::MachineConfig;

TEST(TerminalGeometry, SizeModeAndFontFromTheTerminal) {
  struct Case {
    TerminalSize size;
    int rows, columns, charHeight, fontWidth;
  };
  const Case cases[] = {
      {{25, 80, 0, 0}, 25, 80, 16, 8},
      {{25, 80, 800, 475}, 25, 80, 19, 10},
      {{300, 400, 3200, 4800}, 255, 255, 16, 8},
      {{40, 132, 1056, 960}, 40, 132, 24, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.rows);
    const MachineConfig m = configForTerminal(c.size);
    EXPECT_EQ(m.rows, c.rows);
    EXPECT_EQ(m.columns, c.columns);
    EXPECT_EQ(m.charHeight, c.charHeight);
    EXPECT_EQ(m.fontWidth, c.fontWidth);
    EXPECT_EQ(m.fontHeight, c.charHeight);
  }
}

}  // namespace
}  // namespace kombalt::terminal
