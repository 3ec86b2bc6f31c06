// pty_pair.cpp - posix_openpt, grantpt, unlockpt, then open and raw the slave.
//
// The slave is opened without becoming anyone's controlling terminal (O_NOCTTY); the exec line
// makes it the child's controlling terminal itself.
#include "line/pty_pair.h"

#include "line/line_kinds.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <array>
#include <cerrno>

namespace mirravane {

bool OpenRawPtyPair(PtyPair* pair, std::string* error) {
  auto fail = [&](const char* what) {
    *error = std::string(what) + ": " + ErrnoText(errno);
    return false;
  };
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.valid()) return fail("posix_openpt");
  if (grantpt(master.get()) != 0) return fail("grantpt");
  if (unlockpt(master.get()) != 0) return fail("unlockpt");
  std::array<char, 128> name{};
  if (int e = ptsname_r(master.get(), name.data(), name.size()); e != 0) {
    errno = e;
    return fail("ptsname");
  }
  UniqueFd slave(open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.valid()) return fail(name.data());
  termios raw{};
  if (tcgetattr(slave.get(), &raw) != 0) return fail("tcgetattr");
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(slave.get(), TCSANOW, &raw) != 0) return fail("tcsetattr");
  int flags = fcntl(master.get(), F_GETFL);
  if (flags < 0 || fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
  pair->master = std::move(master);
  pair->slave = std::move(slave);
  pair->slave_name = name.data();
  return true;
}

}  // namespace mirravane
