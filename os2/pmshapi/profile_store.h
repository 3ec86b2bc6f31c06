// profile_store.h - the profile file on disk: where it is, reading it, changing it safely.
//
// Readers read the whole file without a lock: writers only ever rename a complete file into
// place, so a reader sees the old profile or the new one, never a mixture. Writers hold a
// mutex (threads of this process) and an exclusive flock on `<profile>.lock` beside the file
// (other processes) across read, edit, write of a temporary file, fsync and rename. A profile
// that exists but does not parse is never replaced. FileOps is the seam through which a test
// makes a write step fail (disk full) or stops the process between writing and renaming.
#ifndef OS2_PMSHAPI_PROFILE_STORE_H
#define OS2_PMSHAPI_PROFILE_STORE_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "profile_model.h"

namespace pmshapi {

// Larger files are refused when read and never written, so every profile written reads back.
inline constexpr std::size_t kMaxProfileBytes = 64u << 20;

// The steps of replacing the file that fail for reasons outside the program. Each behaves
// like the system call of its name (result, errno).
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Fsync(int fd);
  virtual int Rename(const char* from, const char* to);
};

FileOps& SystemFileOps();

// The profile's path, read from the environment at every call: $USER_INI when set and not
// empty, else $XDG_CONFIG_HOME/mirravane/user.ini (an absolute XDG_CONFIG_HOME only), else
// $HOME/.config/mirravane/user.ini (HOME from the password database when unset). nullopt when
// no home folder is known.
std::optional<std::string> ProfilePath();

enum class LoadStatus {
  kOk,
  kMissing,  // no file: an empty profile
  kFailed,   // cannot be read, is not a regular file, too large, or does not parse
};

struct Loaded {
  LoadStatus status;
  Profile profile;  // empty unless kOk
};

Loaded LoadProfile(const std::string& path);

// Read-modify-write of the profile at path under both locks. `edit` returns whether it changed
// the profile; when it did not, nothing is written and the result is true. False when the file
// is unreadable or unparseable or any step of the write fails; the file is then as it was and
// the temporary file is gone. A path that is a symbolic link is followed, so the link stays.
bool UpdateProfile(const std::string& path, const std::function<bool(Profile&)>& edit,
                   FileOps& ops = SystemFileOps());

// Replaces path by a file holding contents (mode 0600): temporary file in the same folder,
// written, fsynced, renamed over path, folder fsynced. The caller holds the lock.
bool ReplaceFile(const std::string& path, std::string_view contents, FileOps& ops);

}  // namespace pmshapi

#endif  // OS2_PMSHAPI_PROFILE_STORE_H
