// What machine a run was made on, for comparing records: the kernel, the machine's hardware
// name, the CPU model and how many cores are online. Never the host's name.
#pragma once

#include <string>

namespace kombalt {

struct HostInfo {
  std::string kernel;   // "Linux 6.18.44"
  std::string machine;  // "x86_64"
  std::string cpu;      // the first "model name" of /proc/cpuinfo; empty where there is none
  int cores = 0;
  int cpusAllowed = 0;  // the CPUs this process may run on (its affinity); 0 where not known
};

HostInfo hostInfo();

}  // namespace kombalt
