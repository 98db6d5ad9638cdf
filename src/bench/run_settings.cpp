#include "bench/run_settings.h"

namespace kombalt {

MethodSelection methodSelection = MethodSelection::Both;
std::string dataFilePath;
const char* const titleText = "V-text bench mark KOMBALT Ver. 1.2 by M.Quellbar";
bool batchRun = false;
int repeatCount = 1;
bool presetComment = false;
std::string commentText;

}  // namespace kombalt
