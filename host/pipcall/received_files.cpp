// received_files.cpp - hidden temporary files, limits on each write, and the move into place.
//
// The move uses renameat2 with RENAME_NOREPLACE, so a file that appeared under the name since
// it was chosen is never replaced; on a file system without it a hard link does the same. The
// folder is synced after the move, so a file reported whole survives a crash.
#include "pipcall/received_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pipcall/received_name.h"

namespace mirravane {
namespace {

constexpr unsigned kMaxNumbered = 1000;
// How often a file of unknown size looks at the disk's free space.
constexpr std::uint64_t kCheckEvery = 1u << 20;

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// temp to path, failing with EEXIST when path exists (unless overwrite).
int MoveNoReplace(const std::string& temp, const std::string& path, bool overwrite) {
  if (overwrite) return rename(temp.c_str(), path.c_str());
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (link(temp.c_str(), path.c_str()) != 0) return -1;
  unlink(temp.c_str());
  return 0;
}

}  // namespace

ReceivedFiles::Open_* ReceivedFiles::Find(const FILE* stream) {
  for (Open_& o : open_)
    if (o.stream == stream) return &o;
  return nullptr;
}

bool ReceivedFiles::Owns(const FILE* stream) const {
  for (const Open_& o : open_)
    if (o.stream == stream) return true;
  return false;
}

std::uint64_t ReceivedFiles::FreeBytes() const {
  struct statvfs vfs;
  if (statvfs(policy_.folder.c_str(), &vfs) != 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

FILE* ReceivedFiles::Open(std::string_view sender_name, std::uint64_t announced) {
  const std::string name = ReduceReceivedName(sender_name);
  ReceivedFile record;
  record.path = Join(policy_.folder, name);
  if (policy_.existing == ExistingFile::kSkip && Exists(record.path)) {
    errno = EEXIST;
    return nullptr;
  }
  if (announced > 0 && announced + policy_.reserve_bytes > FreeBytes()) {
    errno = ENOSPC;
    return nullptr;
  }
  std::string temp = Join(policy_.folder, "." + name + ".XXXXXX");
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  // mkostemp makes the file 0600; a received file gets the mode any new file of the user's
  // would (0666 less the umask).
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    int saved = errno;
    close(fd);
    unlink(temp.c_str());
    errno = saved;
    return nullptr;
  }
  record.why = "not finished";
  files_.push_back(record);
  open_.push_back({stream, temp, name, announced, 0, 0, files_.size() - 1});
  return stream;
}

std::size_t ReceivedFiles::Write(const void* data, std::size_t size, std::size_t count,
                                 FILE* stream) {
  Open_* o = Find(stream);
  if (o == nullptr || size == 0) return 0;
  std::size_t items = count;
  int limit_error = 0;
  if (o->announced > 0 && o->written + size * items > o->announced) {
    items = static_cast<std::size_t>((o->announced - o->written) / size);
    limit_error = EFBIG;
  }
  if (o->written + size * items - o->checked_at >= kCheckEvery || o->written == 0) {
    o->checked_at = o->written;
    std::uint64_t free = FreeBytes();
    std::uint64_t room = free > policy_.reserve_bytes ? free - policy_.reserve_bytes : 0;
    if (size * items > room) {
      items = static_cast<std::size_t>(room / size);
      limit_error = ENOSPC;
    }
  }
  std::size_t done = items > 0 ? std::fwrite(data, size, items, stream) : 0;
  o->written += done * size;
  files_[o->index].bytes = o->written;
  if (done < items) return done;  // fwrite's errno stands
  if (limit_error != 0) {
    errno = limit_error;
    files_[o->index].why =
        limit_error == EFBIG ? "the sender sent more than it announced" : "the disk is nearly full";
  }
  return done;
}

bool ReceivedFiles::Place(const std::string& temp, const std::string& name, bool overwrite,
                          std::string* path) {
  for (unsigned n = 0; n < kMaxNumbered; ++n) {
    std::string candidate = Join(policy_.folder, NumberedName(name, n));
    if (MoveNoReplace(temp, candidate, overwrite) == 0) {
      *path = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

int ReceivedFiles::Close(FILE* stream) {
  Open_* o = Find(stream);
  if (o == nullptr) return -1;
  Open_ open = *o;
  open_.erase(open_.begin() + (o - open_.data()));
  ReceivedFile& record = files_[open.index];
  bool ok = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
  int saved = errno;
  ok = std::fclose(stream) == 0 && ok;
  if (ok &&
      !Place(open.temp, open.name, policy_.existing == ExistingFile::kOverwrite, &record.path)) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(open.temp.c_str());
    record.why = std::string("could not be written: ") + std::strerror(saved);
    errno = saved;
    return -1;
  }
  SyncFolder(policy_.folder);
  record.whole = true;
  record.why.clear();
  return 0;
}

void ReceivedFiles::DiscardOpen() {
  for (Open_& o : open_) {
    std::fclose(o.stream);
    ReceivedFile& record = files_[o.index];
    std::string kept;
    if (policy_.keep_partial && Place(o.temp, o.name + ".part", false, &kept)) {
      record.path = kept;
    } else {
      unlink(o.temp.c_str());
    }
  }
  open_.clear();
}

void ReceivedFiles::Reset() {
  DiscardOpen();
  files_.clear();
}

}  // namespace mirravane
