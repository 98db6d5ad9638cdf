// The display of the perf programs that measure the engine alone: every request taken, nothing
// drawn. A program that must do something at the end of a step (count it, write its bytes)
// overrides endStep.
#pragma once

#include "platform/display.h"

namespace kombalt::perf {

class NoDisplay : public platform::Display {
 public:
  void showCells(const platform::Machine&, int, int, platform::Source) override {}
  void scrollWindow(const platform::Machine&, const platform::ScrollWindow&) override {}
  void paletteChanged(const platform::Machine&, int) override {}
};

}  // namespace kombalt::perf
