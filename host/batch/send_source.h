// send_source.h - the file `mirravane send` uploads, opened by the host before the plug-in runs.
//
// The host opens what the user named (any name the system opens: /dev/stdin, a process
// substitution's /dev/fd/63, a FIFO; "-" is standard input) and hands the plug-in a platform
// name that the session's fopen recognises and answers with that descriptor. A regular file
// keeps its real name in the platform's syntax, with the platform's limits; a pipe, which has
// no name of its own, is named by the path the user gave.
#pragma once

#include <string>

namespace mirravane {

struct SendSource {
  int fd = -1;                // open for reading; whoever takes it closes it
  std::string platform_name;  // for the plug-in
  std::string shown;          // for messages: the name as given, "standard input" for "-"
};

// false with one line in *error ("cannot open NAME: reason"); an open that a stop signal
// interrupted (a FIFO with no writer) fails with errno EINTR left in *error_number.
bool OpenSendSource(const std::string& name, SendSource* source, std::string* error,
                    int* error_number);

// The platform name of a regular file for a batch of several (no standard input, pipes or
// FIFOs there); "" with one line in *error when it is none or cannot be named.
std::string PlatformNameOfFile(const std::string& name, std::string* error);

}  // namespace mirravane
