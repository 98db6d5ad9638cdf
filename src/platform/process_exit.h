// How the process ends. The real backend restores the terminal and exits through the normal path
// (streams flushed and closed); the test backend records the status and unwinds to the test.
#pragma once

namespace kombalt::platform {

class ProcessExit {
 public:
  virtual ~ProcessExit() = default;
  [[noreturn]] virtual void exit(int status) = 0;
};

class RealExit final : public ProcessExit {
 public:
  [[noreturn]] void exit(int status) override;
};

// Thrown by the test backend only; the system itself never throws.
struct ExitCalled {
  int status;
};

class ObservableExit final : public ProcessExit {
 public:
  int calls = 0;
  int lastStatus = -1;
  [[noreturn]] void exit(int status) override {
    ++calls;
    lastStatus = status;
    throw ExitCalled{status};
  }
};

}  // namespace kombalt::platform
