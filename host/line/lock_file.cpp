// lock_file.cpp - LCK..NAME files: made whole under a private name, then linked into place.
//
// link() either creates the lock with its content complete or fails with EEXIST, so no other
// program ever reads a half-written one of ours. A lock found in place is judged by its
// process id: gone (kill says ESRCH) means stale, removed and taken over; alive refuses. A
// file with no readable id is left alone while it is young (its writer may be mid-write) and
// taken over once old. Only a live holder stops the open; any other trouble means no lock file,
// and a warning that says what the trouble is.
#include "line/lock_file.h"

#include "line/proc_holders.h"
#include "line/restore_registry.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

namespace mirravane {

namespace {

constexpr int kAttempts = 4;
constexpr time_t kYoungSeconds = 5;  // an unreadable lock younger than this may be mid-write

std::string PidText(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

// The holder's id: HDB text, or the old binary form (a 4-byte int); nullopt when unreadable.
std::optional<pid_t> ReadHolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char buffer[64];
  ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0) return std::nullopt;
  buffer[n] = '\0';
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(buffer, &end, 10);
  if (end != buffer && errno == 0 && value > 0 && value <= INT_MAX &&
      (*end == '\0' || *end == '\n' || *end == ' '))
    return static_cast<pid_t>(value);
  if (n == 4) {
    std::int32_t binary;
    std::memcpy(&binary, buffer, sizeof binary);
    if (binary > 0) return static_cast<pid_t>(binary);
  }
  return std::nullopt;
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

bool Young(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime < kYoungSeconds;
}

// Writes content to a private file beside the lock; its path, or "" with *error (an errno)
// when the folder refuses.
std::string WriteTemporary(const std::string& dir, const std::string& name,
                           const std::string& content, int* error) {
  std::string temp = dir + "/." + name + "." + std::to_string(getpid());
  unlink(temp.c_str());  // a leftover of an earlier process that had our id
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *error = errno;
    return {};
  }
  fchmod(fd, 0644);  // readable by every program that checks, whatever our umask
  const ssize_t n = write(fd, content.data(), content.size());
  *error = n < 0 ? errno : ENOSPC;  // a short write: the disk is full
  const bool closed = close(fd) == 0;
  if (n != static_cast<ssize_t>(content.size()) || !closed) {
    if (!closed && n == static_cast<ssize_t>(content.size())) *error = errno;
    unlink(temp.c_str());
    return {};
  }
  return temp;
}

// Why the folder cannot hold lock files, or "" when it can.
std::string UnusableFolder(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0)
    return errno == ENOENT ? dir + " does not exist" : dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return dir + ": " + std::strerror(errno);
  return {};
}

}  // namespace

std::string LockDirectory() {
  const char* dir = std::getenv("MIRRAVANE_LOCK_DIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/var/lock";
}

std::string LockFileName(const std::string& device_path) {
  std::string resolved = device_path;
  if (char* real = realpath(device_path.c_str(), nullptr)) {
    resolved = real;
    std::free(real);
  }
  std::string name;
  if (resolved.starts_with("/dev/")) {
    name = resolved.substr(5);
    for (char& c : name) {
      if (c == '/') c = '_';
    }
  } else {
    std::size_t slash = resolved.rfind('/');
    name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  }
  return "LCK.." + name;
}

void RemoveLockFileIfOurs(const char* path, const char* content) noexcept {
  if (path[0] == '\0') return;
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  char found[32];
  ssize_t n = read(fd, found, sizeof found);
  close(fd);
  const std::size_t want = std::strlen(content);
  if (n == static_cast<ssize_t>(want) && std::memcmp(found, content, want) == 0) unlink(path);
}

bool DeviceLockFile::Take(const std::string& device_path, DeviceLockFile* lock, std::string* error,
                          std::string* warning) {
  lock->Release();
  // No usable lock folder: go on without, as other programs do, but say so.
  auto without = [&](const std::string& why) {
    if (warning != nullptr) *warning = "no lock file for " + device_path + ": " + why;
    return true;
  };
  const std::string dir = LockDirectory();
  if (std::string why = UnusableFolder(dir); !why.empty()) return without(why);
  const std::string name = LockFileName(device_path);
  const std::string path = dir + "/" + name;
  if (path.size() >= RestoreRegistry::kMaxLockPath) return without(path + " is too long a path");
  const std::string content = PidText(getpid());

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int write_error = 0;
    const std::string temp = WriteTemporary(dir, name, content, &write_error);
    if (temp.empty()) return without(dir + ": " + std::strerror(write_error));
    const int linked = link(temp.c_str(), path.c_str());
    const int link_error = errno;
    unlink(temp.c_str());
    if (linked == 0) {
      lock->path_ = path;
      lock->content_ = content;
      lock->slot_ = RestoreRegistry::Instance().AddLockFile(path.c_str(), content.c_str());
      return true;
    }
    // A folder without hard links, or worse: no lock.
    if (link_error != EEXIST) return without(dir + ": link: " + std::strerror(link_error));

    std::optional<pid_t> holder = ReadHolder(path);
    // Our own id in a lock we never took was left by an earlier process that had it.
    const bool ours = holder == getpid() && RestoreRegistry::Instance().HoldsLockFile(path.c_str());
    if (holder && (*holder == getpid() ? ours : Alive(*holder))) {
      *error = "in use by " + DescribeProcess(*holder);
      return false;
    }
    if (!holder && Young(path)) {
      *error = "in use by another program (its lock file " + path + " is being written)";
      return false;
    }
    // Stale: remove it, unless another program took it over meanwhile.
    if (ReadHolder(path) == holder) unlink(path.c_str());
  }
  *error = "cannot take the lock file " + path + " (other programs keep taking it)";
  return false;
}

DeviceLockFile::DeviceLockFile(DeviceLockFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      content_(std::exchange(other.content_, {})),
      slot_(std::exchange(other.slot_, -1)) {}

DeviceLockFile& DeviceLockFile::operator=(DeviceLockFile&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::exchange(other.path_, {});
    content_ = std::exchange(other.content_, {});
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void DeviceLockFile::Release() noexcept {
  if (path_.empty()) return;
  RestoreRegistry::Instance().RemoveLockFile(slot_);
  RemoveLockFileIfOurs(path_.c_str(), content_.c_str());
  path_.clear();
  content_.clear();
  slot_ = -1;
}

}  // namespace mirravane
