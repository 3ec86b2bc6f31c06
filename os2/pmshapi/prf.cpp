// prf.cpp - the Prf* calls of PMSHAPI over the user profile file.
//
// Only the user profile exists here (HINI_USERPROFILE, and HINI_PROFILE standing for it); any
// other handle is refused. The file's path is looked up at every call, so a change of the
// environment takes effect at once. These functions check the caller's arguments, never copy
// more than the caller's buffer holds, and never let an exception cross into C. Every write
// call leaves its outcome in the process's write record, which Os2QueryProfileWrite reads;
// every read of the file leaves its outcome in the read record, for Os2QueryProfileRead. While
// a host holds writes (prf_host.h) they are kept as a list of edits, replayed over the file's
// profile at every read, so a read sees the file as it is now with this run's changes on top.
#include <os2.h>
#include <os2ext.h>
#include <prf_host.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile_model.h"
#include "profile_store.h"

namespace {

bool IsUserProfile(HINI hini) { return hini == HINI_USERPROFILE || hini == HINI_PROFILE; }

bool IsName(PCSZ name) { return name != nullptr && name[0] != '\0'; }

// What this process's reads of the profile file came to: a query's FALSE does not tell a
// missing entry from a file that could not be read, and a host must not show defaults as if
// nothing were stored when the file it could not read may hold settings.
struct ReadRecord {
  std::mutex mutex;
  ULONG count = 0;
  bool ok = true;
  int error = 0;
  std::string reason;  // "<file> <why>", empty when ok
};

ReadRecord& Reads() {
  static ReadRecord record;
  return record;
}

void RememberRead(bool ok, int error, std::string reason) {
  ReadRecord& record = Reads();
  std::lock_guard guard(record.mutex);
  ++record.count;
  record.ok = ok;
  record.error = error;
  record.reason = std::move(reason);
}

// Copies text into a fixed field, cut at a character boundary so a long UTF-8 path stays valid.
template <std::size_t N>
void CopyReason(const std::string& text, CHAR (&field)[N]) {
  std::size_t n = std::min(text.size(), N - 1);
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// One held write: a value stored, a key erased (no value) or an application erased (no key).
struct HeldEdit {
  std::string app;
  std::optional<std::string> key;
  std::optional<std::string> value;
};

struct HeldWrites {
  std::mutex mutex;
  bool holding = false;
  std::vector<HeldEdit> edits;
};

HeldWrites& Held() {
  static HeldWrites held;
  return held;
}

bool ApplyEdit(pmshapi::Profile& profile, const HeldEdit& edit) {
  if (!edit.key) return pmshapi::EraseApp(profile, edit.app);
  if (!edit.value) return pmshapi::EraseKey(profile, edit.app, *edit.key);
  return pmshapi::SetValue(profile, edit.app, *edit.key, *edit.value);
}

// The held edits over a profile read from the file (or over an empty one when there is no
// file); false when nothing is held.
bool ApplyHeld(pmshapi::Profile& profile) {
  HeldWrites& held = Held();
  std::lock_guard guard(held.mutex);
  if (!held.holding || held.edits.empty()) return false;
  for (const HeldEdit& edit : held.edits) ApplyEdit(profile, edit);
  return true;
}

// Keeps a write in memory when writes are held; false when they are not.
bool Hold(std::string_view app, PCSZ key, std::optional<std::string_view> value) {
  HeldWrites& held = Held();
  std::lock_guard guard(held.mutex);
  if (!held.holding) return false;
  HeldEdit edit{std::string(app), std::nullopt, std::nullopt};
  if (key != nullptr) edit.key = key;
  if (value) edit.value = std::string(*value);
  held.edits.push_back(std::move(edit));
  return true;
}

// What a query finds: the value, or the key or application list for a null name.
std::optional<std::string> Lookup(HINI hini, PCSZ app, PCSZ key) {
  if (!IsUserProfile(hini)) return std::nullopt;
  if (app != nullptr && !IsName(app)) return std::nullopt;
  if (app != nullptr && key != nullptr && !IsName(key)) return std::nullopt;
  const std::optional<std::string> path = pmshapi::ProfilePath();
  if (!path) {
    RememberRead(false, 0, "no home folder is known for the profile (set HOME or USER_INI)");
    return std::nullopt;
  }
  pmshapi::Loaded loaded = pmshapi::LoadProfile(*path);
  if (loaded.status == pmshapi::LoadStatus::kFailed)
    RememberRead(false, loaded.error, *path + " " + loaded.reason);
  else
    RememberRead(true, 0, {});
  if (loaded.status == pmshapi::LoadStatus::kFailed) return std::nullopt;
  const bool held = ApplyHeld(loaded.profile);
  if (loaded.status != pmshapi::LoadStatus::kOk && !held) return std::nullopt;
  if (app == nullptr) return pmshapi::AppList(loaded.profile);
  if (key == nullptr) return pmshapi::KeyList(loaded.profile, app);
  const std::string* value = pmshapi::FindValue(loaded.profile, app, key);
  if (value == nullptr) return std::nullopt;
  return *value;
}

// What this process's profile writes came to: the one record of its kind, so a host can learn
// afterwards why a write that a plug-in made (and was free to ignore) stored nothing.
struct WriteRecord {
  std::mutex mutex;
  ULONG count = 0;
  pmshapi::WriteResult last;
};

WriteRecord& Record() {
  static WriteRecord record;
  return record;
}

BOOL Remember(pmshapi::WriteResult result) {
  WriteRecord& record = Record();
  std::lock_guard guard(record.mutex);
  ++record.count;
  record.last = std::move(result);
  return record.last.ok ? TRUE : FALSE;
}

pmshapi::WriteResult Refused(std::string reason) { return {false, 0, std::move(reason)}; }

// Stores value under app/key; a null value deletes the key, a null key the application.
pmshapi::WriteResult Write(HINI hini, PCSZ app, PCSZ key, std::optional<std::string_view> value) {
  if (!IsUserProfile(hini)) return Refused("only the user profile can be written");
  if (!IsName(app)) return Refused("no application name was given for the profile entry");
  if (key != nullptr && !IsName(key)) return Refused("an empty key name was given");
  const std::optional<std::string> path = pmshapi::ProfilePath();
  if (!path) return Refused("no home folder is known for the profile (set HOME or USER_INI)");
  const std::string_view app_name(app);
  if (Hold(app_name, key, value)) return {};
  return pmshapi::UpdateProfile(*path, [&](pmshapi::Profile& profile) {
    if (key == nullptr) return pmshapi::EraseApp(profile, app_name);
    if (!value) return pmshapi::EraseKey(profile, app_name, key);
    return pmshapi::SetValue(profile, app_name, key, *value);
  });
}

// Runs a write and records its outcome; running out of memory is an outcome too.
template <typename WriteCall>
BOOL RecordedWrite(WriteCall call) {
  pmshapi::WriteResult result;
  try {
    result = call();
  } catch (const std::bad_alloc&) {
    result = {false, ENOMEM, {}};
  } catch (...) {
    result = {false, 0, {}};
  }
  try {
    if (!result.ok && result.reason.empty())
      result.reason = result.error == ENOMEM ? "out of memory while writing the profile"
                                             : "the profile could not be written";
  } catch (...) {
  }
  return Remember(std::move(result));
}

}  // namespace

extern "C" {

BOOL APIENTRY PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer,
                                  PULONG pulBufferLength) {
  if (pulBufferLength == nullptr) return FALSE;
  const ULONG capacity = pBuffer != nullptr ? *pulBufferLength : 0;
  *pulBufferLength = 0;
  try {
    const std::optional<std::string> found = Lookup(hini, pszApp, pszKey);
    if (!found) return FALSE;
    const auto count = static_cast<ULONG>(std::min<std::size_t>(capacity, found->size()));
    if (count != 0) std::memcpy(pBuffer, found->data(), count);
    *pulBufferLength = count;
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

BOOL APIENTRY PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen) {
  if (pulReqLen == nullptr) return FALSE;
  *pulReqLen = 0;
  try {
    const std::optional<std::string> found = Lookup(hini, pszApp, pszKey);
    if (!found) return FALSE;
    *pulReqLen = static_cast<ULONG>(found->size());
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

BOOL APIENTRY PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pData,
                                  ULONG cchDataLen) {
  return RecordedWrite([&] {
    std::optional<std::string_view> value;
    if (pData != nullptr) value = std::string_view(static_cast<const char*>(pData), cchDataLen);
    return Write(hini, pszApp, pszKey, value);
  });
}

// A string is stored with its terminator, as the platform does, so its size counts the NUL.
BOOL APIENTRY PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData) {
  return RecordedWrite([&] {
    std::optional<std::string_view> value;
    if (pszData != nullptr) value = std::string_view(pszData, std::strlen(pszData) + 1);
    return Write(hini, pszApp, pszKey, value);
  });
}

// Copies the value as a string (up to its first NUL), or pszDefault when there is no entry,
// always NUL-terminated within cchBufferMax; returns the bytes written, terminator included,
// or 0 when there is neither. A null name gives the name list, cut to the buffer.
ULONG APIENTRY PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault,
                                     PVOID pBuffer, ULONG cchBufferMax) {
  if (pBuffer == nullptr || cchBufferMax == 0) return 0;
  char* out = static_cast<char*>(pBuffer);
  try {
    const std::optional<std::string> found = Lookup(hini, pszApp, pszKey);
    if (found && (pszApp == nullptr || pszKey == nullptr)) {
      const std::size_t count = std::min<std::size_t>(cchBufferMax, found->size());
      std::memcpy(out, found->data(), count);
      out[count - 1] = '\0';  // a cut list still ends in a NUL
      return static_cast<ULONG>(count);
    }
    std::string_view text;
    if (found) {
      text = std::string_view(found->data(), std::strlen(found->c_str()));
    } else if (pszDefault != nullptr) {
      text = pszDefault;
    } else {
      out[0] = '\0';
      return 0;
    }
    const std::size_t count = std::min<std::size_t>(cchBufferMax - 1, text.size());
    std::memmove(out, text.data(), count);  // the default may lie in the caller's buffer
    out[count] = '\0';
    return static_cast<ULONG>(count + 1);
  } catch (...) {
    out[0] = '\0';
    return 0;
  }
}

// The reason is cut to the buffer at a character boundary, so a long UTF-8 path stays valid.
BOOL APIENTRY Os2QueryProfileWrite(OS2PROFILEWRITE* pWrite) {
  if (pWrite == nullptr) return FALSE;
  *pWrite = OS2PROFILEWRITE{};
  WriteRecord& record = Record();
  std::lock_guard guard(record.mutex);
  pWrite->cWrites = record.count;
  pWrite->fLastOk = record.last.ok ? TRUE : FALSE;
  pWrite->lErrno = record.last.error;
  CopyReason(record.last.reason, pWrite->szReason);
  return TRUE;
}

BOOL APIENTRY Os2QueryProfilePath(PSZ pszPath, ULONG cbPath) {
  if (pszPath == nullptr || cbPath == 0) return FALSE;
  pszPath[0] = '\0';
  try {
    const std::optional<std::string> path = pmshapi::ProfilePath();
    if (!path || path->size() >= cbPath) return FALSE;
    std::memcpy(pszPath, path->c_str(), path->size() + 1);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

VOID APIENTRY Os2HoldProfileWrites(BOOL fHold) {
  HeldWrites& held = Held();
  std::lock_guard guard(held.mutex);
  held.holding = fHold != FALSE;
  if (!held.holding) held.edits.clear();
}

BOOL APIENTRY Os2QueryProfileRead(OS2PROFILEREAD* pRead) {
  if (pRead == nullptr) return FALSE;
  *pRead = OS2PROFILEREAD{};
  ReadRecord& record = Reads();
  std::lock_guard guard(record.mutex);
  pRead->cReads = record.count;
  pRead->fLastOk = record.ok ? TRUE : FALSE;
  pRead->lErrno = record.error;
  CopyReason(record.reason, pRead->szReason);
  return TRUE;
}

}  // extern "C"
