// current_dir.cpp - DosQueryCurrentDisk and DosQueryCurrentDir over the Linux working directory.
//
// There is one working directory per process on Linux; the platform keeps one per drive. The
// current drive is the one whose folder holds the working directory (the longest such folder),
// its current directory the rest of the way; every other mapped drive stands at its root.
// The caller's buffer is written only when the whole name fits.
#include "path_map.h"

using namespace os2::paths;

extern "C" {

APIRET APIENTRY DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical) {
  if (pdisknum == nullptr || plogical == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&] {
    const Context context = Context::FromProcess();
    *plogical = context.drives.Bitmask();
    *pdisknum = 0;
    ResolvedName current;
    if (APIRET rc = CurrentDirectory(context, current); rc != NO_ERROR) return rc;
    *pdisknum = static_cast<ULONG>(current.drive + 1);
    return APIRET{NO_ERROR};
  });
}

APIRET APIENTRY DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf) {
  if (pcbBuf == nullptr || (pBuf == nullptr && *pcbBuf != 0)) return ERROR_INVALID_PARAMETER;
  if (disknum > static_cast<ULONG>(kDriveCount)) return ERROR_INVALID_DRIVE;
  return Guarded([&] {
    const Context context = Context::FromProcess();
    ResolvedName current;
    const APIRET current_rc = CurrentDirectory(context, current);
    int drive = static_cast<int>(disknum) - 1;
    if (disknum == 0) {
      if (current_rc != NO_ERROR) return current_rc;
      drive = current.drive;
    }
    if (!context.drives.Mapped(drive)) return APIRET{ERROR_INVALID_DRIVE};

    std::string directory;
    if (current_rc == NO_ERROR && current.drive == drive) directory = JoinedComponents(current);
    const ULONG needed = static_cast<ULONG>(directory.size() + 1);
    if (*pcbBuf < needed) {
      *pcbBuf = needed;
      return APIRET{ERROR_BUFFER_OVERFLOW};
    }
    return CopyOut(directory, reinterpret_cast<char*>(pBuf), *pcbBuf);
  });
}

}  // extern "C"
