// Ending the process: DOS function 4Ch through the machine's exit backend, and the one way the
// process itself ends with a status.
#pragma once

namespace kombalt::platform {

[[noreturn]] void processExit(int status);

// Every end with a status goes here: the exit handlers run (the terminal restored, the answers
// owed taken in), the streams are flushed and closed. Only the signal handlers' re-raise and a
// terminal that is gone end the process otherwise.
[[noreturn]] void endProcess(int status);

}  // namespace kombalt::platform
