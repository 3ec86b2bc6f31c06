// proc_holders.h - which processes hold a device open, as /proc shows them.
//
// Walks /proc/PID/fd of every process we may look at; processes of other users are invisible
// without privilege, so an empty answer means "none that we can see".
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace mirravane {

// Calls found(pid, fd) for each descriptor of a character device with this rdev, until it
// returns false.
void ForEachHolder(dev_t rdev, const std::function<bool(pid_t pid, int fd)>& found);

// "pid 812 (minicom)", or "this program" for our own process.
std::string DescribeProcess(pid_t pid);

}  // namespace mirravane
