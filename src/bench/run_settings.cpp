#include "bench/run_settings.h"

namespace kombalt {

MethodSelection methodSelection = MethodSelection::Both;
std::string dataFilePath;
const char* const titleText = "V-text bench mark KOMBALT Ver. 1.2 by M.Quellbar";

}  // namespace kombalt
