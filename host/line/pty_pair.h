// pty_pair.h - a new pseudo-terminal pair, shared by the pty and exec lines.
//
// A raw slave is made raw before either side can write: a cooked pty would translate CR and
// LF, swallow control characters and discard input instead of blocking. A terminal slave is
// left as a fresh terminal has it (echo, line editing, CR to NL in, NL to CR NL out, signal
// keys), for programs that expect a person at a terminal. The master is non-blocking; both
// descriptors are close-on-exec.
#pragma once

#include "line/unique_fd.h"

#include <cstddef>
#include <string>

namespace mirravane {

struct PtyPair {
  UniqueFd master;
  UniqueFd slave;
  std::string slave_name;  // /dev/pts/N
};

enum class PtyMode { kRaw, kTerminal };

// false with "what: errno text" in *error.
bool OpenPtyPair(PtyPair* pair, PtyMode mode, std::string* error);

// Bytes written on the master that the program on slave (a descriptor of it) has not read.
// What the master wrote reaches the slave's input queue a little later, from a kernel worker;
// polling the slave first moves it there, so bytes just written are counted too. A terminal
// slave in line mode counts only its complete lines (the program cannot read the rest yet).
std::size_t UnreadOnSlave(int slave);

}  // namespace mirravane
