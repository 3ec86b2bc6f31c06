// private_disk.h - a small tmpfs over a folder, in a mount namespace of this test process's own,
// that a test fills up or makes read-only to meet the kernel's own ENOSPC and EROFS.
//
// The mounts are made private first, so nothing reaches the machine's view; a child process
// started afterwards (the real mirravane) sees the same disk. Needs the right to unshare and
// mount (root, or a user namespace); mounted() says whether it worked and why() why not.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace testsupport {

class PrivateDisk {
 public:
  PrivateDisk(const std::string& folder, std::size_t bytes) : folder_(folder) {
    if (unshare(CLONE_NEWNS) != 0) {
      why_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
      return;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = std::string("making mounts private: ") + std::strerror(errno);
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = std::string("mounting a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~PrivateDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  PrivateDisk(const PrivateDisk&) = delete;
  PrivateDisk& operator=(const PrivateDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Writes a filler file until the disk has no byte left; true when it ended in ENOSPC.
  bool Fill() {
    const std::string filler = folder_ + "/.filler";
    FILE* f = std::fopen(filler.c_str(), "wb");
    if (f == nullptr) return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string chunk(4096, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size()) {
    }
    const int error = errno;
    std::fclose(f);
    f = std::fopen(filler.c_str(), "ab");  // smaller writes take what a partial block holds
    if (f == nullptr) return false;
    std::setvbuf(f, nullptr, _IONBF, 0);
    while (std::fwrite("f", 1, 1, f) == 1) {
    }
    std::fclose(f);
    return error == ENOSPC;
  }
  void Free() { std::filesystem::remove(folder_ + "/.filler"); }
  bool ReadOnly(bool on) {
    return mount(nullptr, folder_.c_str(), nullptr,
                 MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0), nullptr) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace testsupport
