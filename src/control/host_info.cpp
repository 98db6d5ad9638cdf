#include "control/host_info.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

#include "platform/outside_text.h"

namespace kombalt {
namespace {

std::string cpuModel() {
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    const size_t colon = line.find(':');
    if (line.rfind("model name", 0) != 0 || colon == std::string::npos) continue;
    const size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "";
}

}  // namespace

HostInfo hostInfo() {
  HostInfo h;
  utsname u{};
  if (uname(&u) == 0) {
    h.kernel = validUtf8(std::string(u.sysname) + " " + u.release);
    h.machine = validUtf8(u.machine);
  }
  h.cpu = validUtf8(cpuModel());
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  h.cores = online > 0 ? int(online) : 0;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) h.cpusAllowed = CPU_COUNT(&allowed);
  return h;
}

}  // namespace kombalt
