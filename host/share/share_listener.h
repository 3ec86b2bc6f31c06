// share_listener.h - the listening socket of a share: a Unix socket path or a TCP address.
//
// A Unix socket is created mode 0600 (before bind, so it never exists with wider rights) and
// only replaces a path that is a socket nobody listens on (connect gives ECONNREFUSED); any
// other file, or a live socket, is left alone and refused. The path is removed at the end only
// if it is still the socket we made (same device and inode).
#pragma once

#include "line/unique_fd.h"
#include "share/share_choice.h"

#include <sys/types.h>

#include <string>

namespace mirravane {

class ShareListener {
 public:
  ShareListener() = default;
  ShareListener(ShareListener&&) = default;
  ShareListener& operator=(ShareListener&&) = default;
  ~ShareListener();

  // false with a one-line message naming the share.
  static bool Open(const ShareChoice& choice, ShareListener* out, std::string* error);

  int fd() const { return fd_.get(); }
  // "unix:PATH" or "tcp:ADDRESS:PORT" with the port actually bound.
  const std::string& name() const { return name_; }

 private:
  UniqueFd fd_;
  std::string name_;
  std::string path_;  // a Unix socket's path, removed at the end if still ours
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace mirravane
