// profile_store.h - the profile file on disk: where it is, reading it, changing it safely.
//
// Readers read the whole file without a lock: writers only ever rename a complete file into
// place, so a reader sees the old profile or the new one, never a mixture. Writers hold a
// mutex (threads of this process) and an exclusive flock on `<profile>.lock` beside the file
// (other processes) across read, edit, write of a temporary file, fsync and rename. A profile
// that exists but does not parse is never replaced, and a replaced file keeps its owner. Every
// failure says why, naming the file. FileOps is the seam through which a test makes a write
// step fail (disk full) or stops the process between writing and renaming.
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
// empty, else DefaultProfilePath(). nullopt when no home folder is known.
std::optional<std::string> ProfilePath();

// $XDG_CONFIG_HOME/mirravane/user.ini (an absolute XDG_CONFIG_HOME only), else
// $HOME/.config/mirravane/user.ini (HOME from the password database when unset). Only this
// path's folder is ever created by a write; a folder named by $USER_INI must exist.
std::optional<std::string> DefaultProfilePath();

enum class LoadStatus {
  kOk,
  kMissing,  // no file: an empty profile
  kFailed,   // cannot be read, is not a regular file, too large, or does not parse
};

struct Loaded {
  LoadStatus status;
  Profile profile;     // empty unless kOk
  int error = 0;       // kFailed: errno of the system call that failed, else 0
  std::string reason;  // kFailed: why, in a few words, without the path
};

Loaded LoadProfile(const std::string& path);

// What a write did. Converts to true when it stored (or had nothing to store).
struct WriteResult {
  bool ok = true;
  int error = 0;       // errno of the system call that failed, else 0
  std::string reason;  // one line naming the file and why; empty when ok
  explicit operator bool() const { return ok; }
};

// Read-modify-write of the profile at path under both locks. `edit` returns whether it changed
// the profile; when it did not, nothing is written and the result is ok. A failure (the file
// unreadable or unparseable, not writable, its folder missing, any step of the write) leaves
// the file as it was and no temporary file behind. A path that is a symbolic link is followed,
// so the link stays. Temporary files left by a writer that was killed are removed first.
WriteResult UpdateProfile(const std::string& path, const std::function<bool(Profile&)>& edit,
                          FileOps& ops = SystemFileOps());

// Replaces path by a file holding contents (mode 0600, the old file's owner and group):
// temporary file in the same folder, written, fsynced, renamed over path, folder fsynced. The
// caller holds the lock.
WriteResult ReplaceFile(const std::string& path, std::string_view contents, FileOps& ops);

}  // namespace pmshapi

#endif  // OS2_PMSHAPI_PROFILE_STORE_H
