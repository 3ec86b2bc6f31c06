// lock_file.h - the lock file other programs look for before they open a serial device.
//
// The FHS convention: /var/lock/LCK..ttyUSB0 for /dev/ttyUSB0 (named after the device the
// path resolves to), holding the owner's process id in HDB form, ten characters right-aligned
// and a newline. A lock whose process is gone is stale and taken over; a live one refuses.
// Where the folder is missing, no folder, read-only or full the device goes without one, as
// other programs do, with a warning that says why. MIRRAVANE_LOCK_DIR replaces /var/lock
// (tests, unusual systems).
#pragma once

#include <string>

namespace mirravane {

class DeviceLockFile {
 public:
  DeviceLockFile() = default;
  DeviceLockFile(DeviceLockFile&& other) noexcept;
  DeviceLockFile& operator=(DeviceLockFile&& other) noexcept;
  DeviceLockFile(const DeviceLockFile&) = delete;
  DeviceLockFile& operator=(const DeviceLockFile&) = delete;
  ~DeviceLockFile() { Release(); }

  // Takes the lock for device_path. True when it is ours, or when there is no usable lock
  // folder (then path() is empty and *warning, when given, says in one line why there is no
  // lock file). False with "in use by pid 812 (minicom)" when a live process holds it.
  static bool Take(const std::string& device_path, DeviceLockFile* lock, std::string* error,
                   std::string* warning = nullptr);

  // Removes the file while it is still ours; nothing when there is none.
  void Release() noexcept;
  const std::string& path() const { return path_; }

 private:
  std::string path_;     // "" when no lock file was made
  std::string content_;  // what we wrote: "       812\n"
  int slot_ = -1;        // in the restore registry
};

// The folder lock files go in: MIRRAVANE_LOCK_DIR when set and not empty, else /var/lock.
std::string LockDirectory();

// "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_5" for /dev/pts/5: the device the path resolves
// to, relative to /dev with '/' as '_' (just its file name outside /dev).
std::string LockFileName(const std::string& device_path);

// Removes path when it holds exactly content. Async-signal-safe.
void RemoveLockFileIfOurs(const char* path, const char* content) noexcept;

}  // namespace mirravane
