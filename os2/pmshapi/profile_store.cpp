// profile_store.cpp - paths, locking and the atomic replace of the profile file.
//
// The lock is a separate, never-removed file: the profile itself is replaced by rename, so a
// lock on its inode would stop protecting anyone the moment the first writer finished. flock
// locks belong to the open file description, so two threads that each open the lock file also
// exclude each other; the mutex on top keeps one writer per process at a time anyway.
// Never write over a profile that did not parse, never leave a temporary file behind on an
// error, never report failure after the new file has been renamed into place.
#include "profile_store.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "profile_text.h"

namespace pmshapi {
namespace {

std::mutex& WriterMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = NonEmptyEnv("HOME");
  if (!home.empty()) return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

std::string ParentFolder(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? std::string(".") : parent;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with mode 0700 for every folder it creates.
bool EnsureFolder(const std::string& folder) {
  if (IsFolder(folder)) return true;
  const std::string parent = ParentFolder(folder);
  if (parent != folder && !EnsureFolder(parent)) return false;
  if (mkdir(folder.c_str(), 0700) == 0) return true;
  return errno == EEXIST && IsFolder(folder);
}

// The file a write replaces: path itself, or the target of the symbolic link path is.
std::optional<std::string> WriteTarget(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;  // a dangling link: nowhere safe to write
  std::string target(resolved);
  std::free(resolved);
  return target;
}

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the flock
  }

  bool Acquire(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return false;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

 private:
  int fd_ = -1;
};

// A temporary file that is removed unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string path_template) : path_(std::move(path_template)) {
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    created_ = fd_ >= 0;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (created_ && !committed_) unlink(path_.c_str());
  }

  bool created() const { return created_; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  void Commit() { committed_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool committed_ = false;
};

bool WriteAll(FileOps& ops, int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ops.Write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

ssize_t FileOps::Write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Rename(const char* from, const char* to) { return ::rename(from, to); }

FileOps& SystemFileOps() {
  static FileOps ops;
  return ops;
}

std::optional<std::string> ProfilePath() {
  std::string path = NonEmptyEnv("USER_INI");
  if (!path.empty()) return path;
  std::string config = NonEmptyEnv("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    const std::string home = HomeFolder();
    if (home.empty()) return std::nullopt;
    config = home + "/.config";
  }
  return config + "/mirravane/user.ini";
}

Loaded LoadProfile(const std::string& path) {
  Loaded result{LoadStatus::kFailed, {}};
  // O_NONBLOCK: a FIFO named as the profile must not hang the caller; it is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) result.status = LoadStatus::kMissing;
    return result;
  }
  std::string text;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char chunk[65536];
  while (ok) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    text.append(chunk, static_cast<std::size_t>(n));
    ok = text.size() <= kMaxProfileBytes;
  }
  close(fd);
  if (!ok) return result;
  std::optional<Profile> profile = Parse(text);
  if (!profile) return result;
  result.status = LoadStatus::kOk;
  result.profile = std::move(*profile);
  return result;
}

bool ReplaceFile(const std::string& path, std::string_view contents, FileOps& ops) {
  TempFile temp(path + ".tmp-XXXXXX");
  if (!temp.created()) return false;
  if (fchmod(temp.fd(), 0600) != 0) return false;  // whatever the umask says
  if (!WriteAll(ops, temp.fd(), contents)) return false;
  if (ops.Fsync(temp.fd()) != 0) return false;
  if (!temp.Close()) return false;
  if (ops.Rename(temp.path().c_str(), path.c_str()) != 0) return false;
  temp.Commit();
  // The new profile is in place from here on; a failed fsync of the folder only means the
  // rename might not survive a power loss, which is no reason to report the write as failed.
  SyncFolder(ParentFolder(path));
  return true;
}

bool UpdateProfile(const std::string& path, const std::function<bool(Profile&)>& edit,
                   FileOps& ops) {
  std::lock_guard guard(WriterMutex());
  const std::optional<std::string> target = WriteTarget(path);
  if (!target) return false;
  const std::string folder = ParentFolder(*target);
  if (!IsFolder(folder)) {
    // No folder, so no profile: an edit that changes nothing (a deletion) creates nothing.
    Profile empty;
    if (!edit(empty)) return true;
    if (!EnsureFolder(folder)) return false;
  }
  FileLock lock;
  if (!lock.Acquire(*target + ".lock")) return false;
  Loaded loaded = LoadProfile(*target);
  if (loaded.status == LoadStatus::kFailed) return false;
  if (!edit(loaded.profile)) return true;
  const std::string text = Serialize(loaded.profile);
  if (text.size() > kMaxProfileBytes) return false;
  return ReplaceFile(*target, text, ops);
}

}  // namespace pmshapi
