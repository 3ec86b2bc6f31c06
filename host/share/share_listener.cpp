// share_listener.cpp - binding the share's socket without harming what is already there.
//
// An existing path is looked at with lstat (a symlink is not followed) and probed with a
// connect: a refused connect means the socket's owner is gone and the file may go; a socket
// that answers belongs to a running program. Errors name the share as the user wrote it.
#include "share/share_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace mirravane {
namespace {

constexpr int kBacklog = 8;

std::string ErrnoText(int e) { return std::generic_category().message(e); }

sockaddr_un UnixAddress(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

// "" when the path is free (or was a stale socket, now removed), else why it cannot be used.
std::string ClearStalePath(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : ErrnoText(errno);
  if (!S_ISSOCK(st.st_mode)) return "exists and is not a socket (left as it is)";
  UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr = UnixAddress(path);
  if (connect(probe.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
    return "another program is listening there";
  if (errno != ECONNREFUSED) return "exists and cannot be probed: " + ErrnoText(errno);
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    return "cannot remove the stale socket: " + ErrnoText(errno);
  return "";
}

}  // namespace

ShareListener::~ShareListener() {
  if (path_.empty() || !fd_.valid()) return;
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
    unlink(path_.c_str());
}

bool ShareListener::Open(const ShareChoice& choice, ShareListener* out, std::string* error) {
  const std::string name = FormatShareChoice(choice);
  auto fail = [&](const std::string& why) {
    *error = "share " + name + ": " + why;
    return false;
  };
  ShareListener made;
  if (choice.kind == ShareChoice::Kind::kUnix) {
    if (std::string why = ClearStalePath(choice.path); !why.empty()) return fail(why);
    made.fd_.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!made.fd_.valid()) return fail("socket: " + ErrnoText(errno));
    // The file takes the socket's mode at bind: 0600 from the start, whatever the umask.
    if (fchmod(made.fd_.get(), 0600) != 0) return fail("fchmod: " + ErrnoText(errno));
    sockaddr_un addr = UnixAddress(choice.path);
    if (bind(made.fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      return fail(ErrnoText(errno));
    struct stat st {};
    if (lstat(choice.path.c_str(), &st) != 0) return fail(ErrnoText(errno));
    made.path_ = choice.path;
    made.dev_ = st.st_dev;
    made.ino_ = st.st_ino;
    if ((st.st_mode & 077) != 0 && chmod(choice.path.c_str(), 0600) != 0)
      return fail("chmod: " + ErrnoText(errno));
    made.name_ = name;
  } else {
    const bool v6 = choice.address.find(':') != std::string::npos;
    sockaddr_storage storage{};
    socklen_t length = 0;
    const int port = std::stoi(choice.port);
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(static_cast<std::uint16_t>(port));
      inet_pton(AF_INET6, choice.address.c_str(), &a->sin6_addr);
      length = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&storage);
      a->sin_family = AF_INET;
      a->sin_port = htons(static_cast<std::uint16_t>(port));
      inet_pton(AF_INET, choice.address.c_str(), &a->sin_addr);
      length = sizeof *a;
    }
    made.fd_.Reset(socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!made.fd_.valid()) return fail("socket: " + ErrnoText(errno));
    int one = 1;
    setsockopt(made.fd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (v6) setsockopt(made.fd_.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (bind(made.fd_.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0)
      return fail(ErrnoText(errno));
    made.name_ = name;
  }
  if (listen(made.fd_.get(), kBacklog) != 0) return fail("listen: " + ErrnoText(errno));
  *out = std::move(made);
  return true;
}

}  // namespace mirravane
