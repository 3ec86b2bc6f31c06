// pty_pair.cpp - posix_openpt, grantpt, unlockpt, then open the slave and set its mode.
//
// The slave is opened without becoming anyone's controlling terminal (O_NOCTTY); the exec line
// makes it the child's controlling terminal itself. The terminal mode is set explicitly rather
// than trusted, so a program always meets the same terminal.
#include "line/pty_pair.h"

#include "line/line_kinds.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>

#include <array>
#include <cerrno>

namespace mirravane {

namespace {

// What the kernel gives a fresh terminal, plus IUTF8 so that erase takes a whole character.
void MakeTerminal(termios* t) {
  t->c_iflag = ICRNL | IXON | IUTF8;
  t->c_oflag = OPOST | ONLCR;
  t->c_cflag = (t->c_cflag & ~(CSIZE | PARENB)) | CS8 | CREAD;
  t->c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
  t->c_cc[VINTR] = 003;
  t->c_cc[VQUIT] = 034;
  t->c_cc[VERASE] = 0177;
  t->c_cc[VKILL] = 025;
  t->c_cc[VEOF] = 004;
  t->c_cc[VSTART] = 021;
  t->c_cc[VSTOP] = 023;
  t->c_cc[VSUSP] = 032;
  t->c_cc[VREPRINT] = 022;
  t->c_cc[VWERASE] = 027;
  t->c_cc[VLNEXT] = 026;
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
}

}  // namespace

std::size_t UnreadOnSlave(int slave) {
  pollfd p{slave, POLLIN, 0};
  poll(&p, 1, 0);  // the kernel hands pending input to the slave's queue before it answers
  int unread = 0;
  return ioctl(slave, FIONREAD, &unread) == 0 && unread > 0 ? static_cast<std::size_t>(unread) : 0;
}

bool OpenPtyPair(PtyPair* pair, PtyMode mode, std::string* error) {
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
  termios t{};
  if (tcgetattr(slave.get(), &t) != 0) return fail("tcgetattr");
  if (mode == PtyMode::kRaw) {
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  } else {
    MakeTerminal(&t);
  }
  if (tcsetattr(slave.get(), TCSANOW, &t) != 0) return fail("tcsetattr");
  int flags = fcntl(master.get(), F_GETFL);
  if (flags < 0 || fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
  pair->master = std::move(master);
  pair->slave = std::move(slave);
  pair->slave_name = name.data();
  return true;
}

}  // namespace mirravane
