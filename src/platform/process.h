// Ending the process (DOS function 4Ch) through the machine's exit backend.
#pragma once

namespace kombalt::platform {

[[noreturn]] void processExit(int status);

}  // namespace kombalt::platform
