// machine_info.cpp - uname, the online processors, /proc/loadavg and /proc/cpuinfo's model.
#include "machine_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

namespace bench {

std::string MachineLines() {
  utsname u{};
  uname(&u);
  std::string cpu;
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    // The file repeats its entry for each processor, so the first match is enough; without one,
    // cpu stays empty and no second line is added.
    if (line.starts_with("model name")) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  std::string load;
  // Extraction stops at the first blank, leaving the one-minute average.
  std::ifstream("/proc/loadavg") >> load;
  return std::string(u.sysname) + " " + u.release + ", " +
         std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, load " + load +
         (cpu.empty() ? "" : "\nprocessor: " + cpu);
}

}  // namespace bench
