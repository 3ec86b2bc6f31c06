// path_info.cpp - DosQueryPathInfo: a name's fully qualified form, or its standard information.
//
// The fully qualified name is pure path arithmetic and needs no file. The standard information
// comes from statx (64-bit sizes, times and inode numbers on the 32-bit build too, and the
// birth time where the file system keeps one), packed into the platform's 24-byte record.
// Nothing is written to the caller's buffer unless the whole answer fits and the call succeeds.
#include "path_map.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace os2::paths;

constexpr int kFirstYear = 1980;  // year 0 of the packed date
constexpr int kLastYear = kFirstYear + 127;

void SetStamp(FDATE& date, FTIME& time, int year, int month, int day, int hours, int minutes,
              int seconds) {
  date.year = static_cast<USHORT>(year - kFirstYear);
  date.month = static_cast<USHORT>(month);
  date.day = static_cast<USHORT>(day);
  time.hours = static_cast<USHORT>(hours);
  time.minutes = static_cast<USHORT>(minutes);
  time.twosecs = static_cast<USHORT>(std::min(seconds, 59) / 2);  // a leap second stays in range
}

// Seconds since 1970 as a packed local date and time. The packed year covers 1980..2107;
// moments outside show as the first or last moment it can hold.
void PackLocal(std::int64_t seconds, FDATE& date, FTIME& time) {
  auto earliest = [&] { SetStamp(date, time, kFirstYear, 1, 1, 0, 0, 0); };
  auto latest = [&] { SetStamp(date, time, kLastYear, 12, 31, 23, 59, 59); };
  if (seconds < std::numeric_limits<time_t>::min()) return earliest();
  if (seconds > std::numeric_limits<time_t>::max()) return latest();  // 32-bit time_t
  const time_t moment = static_cast<time_t>(seconds);
  tm local{};
  if (localtime_r(&moment, &local) == nullptr) return seconds < 0 ? earliest() : latest();
  const int year = local.tm_year + 1900;
  if (year < kFirstYear) return earliest();
  if (year > kLastYear) return latest();
  SetStamp(date, time, year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec);
}

ULONG Saturated(std::uint64_t value) {
  return static_cast<ULONG>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

bool IsFolder(const std::string& linux_name) {
  struct statx sx {};
  return statx(AT_FDCWD, linux_name.c_str(), 0, STATX_TYPE, &sx) == 0 && S_ISDIR(sx.stx_mode);
}

// A name that does not exist: is it only the last component that is missing?
APIRET Missing(const ResolvedName& name, const DriveMap& drives) {
  if (name.components.empty()) return ERROR_PATH_NOT_FOUND;  // the drive's folder itself
  ResolvedName parent = name;
  parent.components.pop_back();
  parent.trailing_separator = false;
  std::string linux_parent;
  if (LinuxText(parent, drives, linux_parent) != NO_ERROR) return ERROR_PATH_NOT_FOUND;
  return IsFolder(linux_parent) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

APIRET FromErrno(int error, const ResolvedName& name, const DriveMap& drives) {
  switch (error) {
    case ENOENT:
      return Missing(name, drives);
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:  // ENOTDIR (a file on the way), ELOOP, I/O errors: the name cannot be reached
      return ERROR_PATH_NOT_FOUND;
  }
}

APIRET StandardInfo(const ResolvedName& name, const DriveMap& drives, FILESTATUS3& info) {
  std::string linux_name;
  if (APIRET rc = LinuxText(name, drives, linux_name); rc != NO_ERROR) return rc;
  struct statx sx {};
  if (statx(AT_FDCWD, linux_name.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
            &sx) != 0) {
    return FromErrno(errno, name, drives);
  }

  // Creation: the birth time where the file system records it, otherwise the earlier of the
  // change and modification times, so creation is never after the last write.
  std::int64_t created = std::min(sx.stx_ctime.tv_sec, sx.stx_mtime.tv_sec);
  if ((sx.stx_mask & STATX_BTIME) != 0) created = sx.stx_btime.tv_sec;
  info = FILESTATUS3{};
  PackLocal(created, info.fdateCreation, info.ftimeCreation);
  PackLocal(sx.stx_atime.tv_sec, info.fdateLastAccess, info.ftimeLastAccess);
  PackLocal(sx.stx_mtime.tv_sec, info.fdateLastWrite, info.ftimeLastWrite);

  const bool folder = S_ISDIR(sx.stx_mode);
  if (!folder) {  // the platform reports no size for folders
    info.cbFile = Saturated(sx.stx_size);
    info.cbFileAlloc =
        sx.stx_blocks > 0xFFFFFFFFu / 512 ? 0xFFFFFFFFu : Saturated(sx.stx_blocks * 512);
  }
  ULONG attributes = FILE_NORMAL;
  if (folder) attributes |= FILE_DIRECTORY;
  if (S_ISREG(sx.stx_mode)) attributes |= FILE_ARCHIVED;
  if (faccessat(AT_FDCWD, linux_name.c_str(), W_OK, AT_EACCESS) != 0) attributes |= FILE_READONLY;
  if (!name.components.empty() && name.components.back().front() == '.') {
    attributes |= FILE_HIDDEN;
  }
  info.attrFile = attributes;
  return NO_ERROR;
}

}  // namespace

extern "C" APIRET APIENTRY DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf,
                                            ULONG cbInfoBuf) {
  if (pszPathName == nullptr || pInfoBuf == nullptr) return ERROR_INVALID_PARAMETER;
  if (ulInfoLevel != FIL_STANDARD && ulInfoLevel != FIL_QUERYFULLNAME) return ERROR_INVALID_LEVEL;
  if (ulInfoLevel == FIL_STANDARD && cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;

  return Guarded([&]() -> APIRET {
    const Context context = Context::FromProcess();
    ResolvedName name;
    if (APIRET rc = Resolve(pszPathName, context, name); rc != NO_ERROR) return rc;

    if (ulInfoLevel == FIL_QUERYFULLNAME) {
      std::string full;
      if (APIRET rc = Os2Text(name, full); rc != NO_ERROR) return rc;
      return CopyOut(full, static_cast<char*>(pInfoBuf), cbInfoBuf);
    }
    FILESTATUS3 info;
    if (APIRET rc = StandardInfo(name, context.drives, info); rc != NO_ERROR) return rc;
    std::memcpy(pInfoBuf, &info, sizeof info);  // the caller's buffer need not be aligned
    return NO_ERROR;
  });
}
