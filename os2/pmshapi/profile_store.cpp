// profile_store.cpp - paths, locking and the atomic replace of the profile file.
//
// The lock is a separate, never-removed file: the profile itself is replaced by rename, so a
// lock on its inode would stop protecting anyone the moment the first writer finished. flock
// locks belong to the open file description, so two threads that each open the lock file also
// exclude each other; the mutex on top keeps one writer per process at a time anyway.
// Never write over a profile that did not parse, never leave a temporary file behind on an
// error, never report failure after the new file has been renamed into place. A replaced file
// keeps its owner and group; what root creates in another user's folder belongs to that user.
#include "profile_store.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "profile_text.h"

namespace pmshapi {
namespace {

constexpr std::string_view kTempInfix = ".tmp-";
constexpr std::size_t kTempRandomChars = 6;  // mkostemp's XXXXXX

std::mutex& WriterMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

WriteResult Failed(int error, std::string reason) { return {false, error, std::move(reason)}; }

// A failed system call: "<file>: <what>: <errno text>", with the errno kept.
WriteResult FailedCall(const std::string& file, const std::string& what) {
  const int error = errno;
  return Failed(error, file + ": " + what + ": " + ErrorText(error));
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

bool IsDefaultFolder(const std::string& folder) {
  const std::optional<std::string> path = DefaultProfilePath();
  return path && ParentFolder(*path) == folder;
}

struct Owner {
  uid_t uid;
  gid_t gid;
};

// Who a file or folder that this process creates in folder must belong to, when not to the
// process: root working in another user's folder leaves what it makes to that user, who could
// not change the profile any more otherwise.
std::optional<Owner> NewOwnerIn(const std::string& folder) {
  struct stat st {};
  if (geteuid() != 0 || stat(folder.c_str(), &st) != 0 || st.st_uid == 0) return std::nullopt;
  return Owner{st.st_uid, st.st_gid};
}

// Gives the new file the old one's owner and group. Only root can give a file away: for anyone
// else an owner that cannot be kept fails the write (the replace would take the file from its
// owner), while a group that cannot be kept costs nothing, since mode 0600 gives it no access.
bool KeepOwner(int fd, const Owner& owner) {
  if (owner.uid == geteuid()) {
    (void)fchown(fd, static_cast<uid_t>(-1), owner.gid);
    return true;
  }
  return fchown(fd, owner.uid, owner.gid) == 0 ||
         fchown(fd, owner.uid, static_cast<gid_t>(-1)) == 0;
}

// mkdir -p with mode 0700 for every folder it creates.
bool EnsureFolder(const std::string& folder) {
  if (IsFolder(folder)) return true;
  const std::string parent = ParentFolder(folder);
  if (parent != folder && !EnsureFolder(parent)) return false;
  if (mkdir(folder.c_str(), 0700) == 0) {
    if (std::optional<Owner> owner = NewOwnerIn(parent))
      (void)chown(folder.c_str(), owner->uid, owner->gid);
    return true;
  }
  return errno == EEXIST && IsFolder(folder);
}

// The file a write replaces: path itself, or the target of the symbolic link path is.
WriteResult ResolveTarget(const std::string& path, std::string* target) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    *target = path;
    return {};
  }
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    // A dangling link says nothing safe about where the profile should be.
    if (errno != ENOENT) return FailedCall(path, "the symbolic link cannot be followed");
    std::error_code ignored;
    const std::string points_to = std::filesystem::read_symlink(path, ignored).string();
    return Failed(ENOENT, path + ": is a symbolic link to " + points_to + ", which does not exist");
  }
  *target = resolved;
  std::free(resolved);
  return {};
}

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the flock
  }

  // False with errno set. flock needs no write access, so a lock file this process may only
  // read (another user's, on a read-only disk) still locks.
  bool Acquire(const std::string& path, const std::optional<Owner>& new_owner) {
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW;
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0600);
    if (fd_ >= 0 && new_owner) (void)fchown(fd_, new_owner->uid, new_owner->gid);
    if (fd_ < 0 && errno == EEXIST) {
      fd_ = open(path.c_str(), O_RDWR | kFlags);
      if (fd_ < 0 && (errno == EACCES || errno == EROFS))
        fd_ = open(path.c_str(), O_RDONLY | kFlags);
    }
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
    const int error = errno;  // a failure's errno is read after this runs
    if (fd_ >= 0) close(fd_);
    if (created_ && !committed_) unlink(path_.c_str());
    errno = error;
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

// Removes what writers that were killed left beside the profile: `<name>.tmp-XXXXXX`. Runs
// under the profile's lock, which every writer holds from creating its temporary file until
// it is renamed or removed, so none of these belongs to a writer still at work.
void RemoveStaleTemporaries(const std::string& target) {
  const std::filesystem::path profile(target);
  const std::string prefix = profile.filename().string() + std::string(kTempInfix);
  std::error_code error;
  std::filesystem::directory_iterator it(ParentFolder(target), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + kTempRandomChars || !name.starts_with(prefix)) continue;
    std::error_code ignored;
    if (it->symlink_status(ignored).type() == std::filesystem::file_type::regular)
      std::filesystem::remove(it->path(), ignored);
  }
}

bool WriteAll(FileOps& ops, int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ops.Write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // no progress and no reason: the device gave up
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
  return DefaultProfilePath();
}

std::optional<std::string> DefaultProfilePath() {
  std::string config = NonEmptyEnv("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    const std::string home = HomeFolder();
    if (home.empty()) return std::nullopt;
    config = home + "/.config";
  }
  return config + "/mirravane/user.ini";
}

Loaded LoadProfile(const std::string& path) {
  Loaded result{LoadStatus::kFailed, {}, 0, {}};
  auto fail = [&](int error, std::string reason) {
    result.error = error;
    result.reason = std::move(reason);
    return std::move(result);
  };
  // O_NONBLOCK: a FIFO named as the profile must not hang the caller; it is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) return fail(errno, "cannot be opened: " + ErrorText(errno));
    result.status = LoadStatus::kMissing;
    return result;
  }
  std::string text;
  struct stat st {};
  int error = 0;
  std::string reason;
  if (fstat(fd, &st) != 0) {
    error = errno;
    reason = "cannot be examined: " + ErrorText(error);
  } else if (S_ISDIR(st.st_mode)) {
    reason = "is a folder, not a profile file";
  } else if (!S_ISREG(st.st_mode)) {
    reason = "is not a regular file";
  }
  char chunk[65536];
  while (reason.empty()) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      reason = "cannot be read: " + ErrorText(error);
    }
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > kMaxProfileBytes) reason = "is larger than 64 MiB, too large for a profile";
  }
  close(fd);
  if (!reason.empty()) return fail(error, std::move(reason));
  std::size_t bad_line = 0;
  std::optional<Profile> profile = Parse(text, &bad_line);
  if (!profile)
    return fail(0, "cannot be read as a profile (line " + std::to_string(bad_line) + ")");
  result.status = LoadStatus::kOk;
  result.profile = std::move(*profile);
  return result;
}

WriteResult ReplaceFile(const std::string& path, std::string_view contents, FileOps& ops) {
  const std::string folder = ParentFolder(path);
  std::optional<Owner> owner;
  struct stat old {};
  if (stat(path.c_str(), &old) == 0) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) owner = Owner{old.st_uid, old.st_gid};
  } else {
    owner = NewOwnerIn(folder);
  }
  TempFile temp(path + std::string(kTempInfix) + "XXXXXX");
  if (!temp.created()) return FailedCall(path, "cannot create a new file in " + folder);
  // Private whatever the umask says, and whatever the old file's mode was.
  if (fchmod(temp.fd(), 0600) != 0) return FailedCall(path, "cannot make the new file private");
  if (owner && !KeepOwner(temp.fd(), *owner))
    return FailedCall(path,
                      "cannot keep the file's owner (user " + std::to_string(owner->uid) + ")");
  if (!WriteAll(ops, temp.fd(), contents)) return FailedCall(path, "cannot write the new file");
  if (ops.Fsync(temp.fd()) != 0) return FailedCall(path, "cannot flush the new file to disk");
  if (!temp.Close()) return FailedCall(path, "cannot close the new file");
  if (ops.Rename(temp.path().c_str(), path.c_str()) != 0)
    return FailedCall(path, "cannot put the new file in place");
  temp.Commit();
  // The new profile is in place from here on; a failed fsync of the folder only means the
  // rename might not survive a power loss, which is no reason to report the write as failed.
  SyncFolder(folder);
  return {};
}

WriteResult UpdateProfile(const std::string& path, const std::function<bool(Profile&)>& edit,
                          FileOps& ops) {
  std::lock_guard guard(WriterMutex());
  std::string target;
  if (WriteResult resolved = ResolveTarget(path, &target); !resolved) return resolved;
  const std::string folder = ParentFolder(target);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) return FailedCall(target, "cannot use the folder " + folder);
    // No folder, so no profile: an edit that changes nothing (a deletion) creates nothing.
    Profile empty;
    if (!edit(empty)) return {};
    // Only the default place is made on demand; a folder someone named must be there already.
    if (!IsDefaultFolder(folder))
      return Failed(ENOENT, target + ": the folder " + folder + " does not exist");
    if (!EnsureFolder(folder)) return FailedCall(target, "cannot create the folder " + folder);
  } else if (!S_ISDIR(st.st_mode)) {
    return Failed(0, target + ": " + folder + " is not a folder");
  }
  const std::string lock_path = target + ".lock";
  FileLock lock;
  if (!lock.Acquire(lock_path, NewOwnerIn(folder)))
    return FailedCall(target, "cannot lock it with " + lock_path);
  RemoveStaleTemporaries(target);
  Loaded loaded = LoadProfile(target);
  if (loaded.status == LoadStatus::kFailed)
    return Failed(loaded.error, target + ": " + loaded.reason);
  if (!edit(loaded.profile)) return {};
  // The rename would replace a file its owner made read-only; the permission is the file's.
  if (loaded.status == LoadStatus::kOk &&
      faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return FailedCall(target, "the file cannot be changed");
  const std::string text = Serialize(loaded.profile);
  if (text.size() > kMaxProfileBytes)
    return Failed(0, target + ": the profile would be larger than 64 MiB");
  return ReplaceFile(target, text, ops);
}

}  // namespace pmshapi
