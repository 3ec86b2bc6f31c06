// pty_pair.h - a new pseudo-terminal pair with a raw slave, shared by the pty and exec lines.
//
// The slave is made raw before either side can write: a cooked pty would translate CR and LF,
// swallow control characters and discard input instead of blocking. The master is
// non-blocking; both descriptors are close-on-exec.
#pragma once

#include "line/unique_fd.h"

#include <string>

namespace mirravane {

struct PtyPair {
  UniqueFd master;
  UniqueFd slave;
  std::string slave_name;  // /dev/pts/N
};

// false with "what: errno text" in *error.
bool OpenRawPtyPair(PtyPair* pair, std::string* error);

}  // namespace mirravane
