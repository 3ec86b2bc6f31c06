// machine_info.h - the lines a benchmark prints first, so its figures say where they were taken.
#pragma once

#include <string>

namespace bench {

// Two lines without a final line feed: the system, its processors and load; the processor.
std::string MachineLines();

}  // namespace bench
