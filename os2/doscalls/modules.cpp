// modules.cpp - DosLoadModule and friends over the module registry.
//
// A module name is found only where the program said to look: an absolute path, or a bare
// name searched in the extended library path (DosSetExtLIBPATH), then in LIBPATH, each folder
// absolute. Relative folders and relative paths are refused, so the current directory is never
// searched by accident. "NAME" is tried as NAME.so and name.so in each folder.
#include <os2ext.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "module_table.h"

namespace {

// One mutex guards both lists. Resolve searches begin before LIBPATH and end after it.
struct ExtLibPath {
  std::mutex mutex;
  std::string begin;
  std::string end;
};

ExtLibPath& LibPaths() {
  static ExtLibPath paths;
  return paths;
}

// Splits at ';' and keeps only absolute folders, in order. "/a;;lib;/b" gives "/a" and "/b": the
// empty piece and the relative "lib" are dropped.
std::vector<std::string> SplitFolders(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The test admits start == size, so an empty list or a trailing ';' yields one last empty piece,
  // which is dropped. The next start is size + 1, which ends the loop.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') out.push_back(folder);
    start = end + 1;
  }
  return out;
}

bool IsFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// The file to open for a module name, or "" when none is found.
std::string Resolve(const std::string& name) {
  // A name with a slash is either this exact file or nothing; it never reaches the folder search.
  // Finding a slash also proves the name is not empty, so name[0] exists.
  if (name.find('/') != std::string::npos) return name[0] == '/' && IsFile(name) ? name : "";
  std::string lower = name;
  // The lambda takes unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char above 127 could become.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::vector<std::string> folders;
  {
    ExtLibPath& paths = LibPaths();
    // The lock covers only the building of the folder list. The file checks below work on the
    // copy, so a slow disk does not hold up DosSetExtLIBPATH.
    std::lock_guard lock(paths.mutex);
    folders = SplitFolders(paths.begin);
    const char* env = std::getenv("LIBPATH");
    for (auto& f : SplitFolders(env != nullptr ? env : "")) folders.push_back(f);
    for (auto& f : SplitFolders(paths.end)) folders.push_back(f);
  }
  for (const std::string& folder : folders) {
    // All three spellings are tried in one folder before the next, so folder order outranks
    // spelling. "Foo" is tried as Foo.so, foo.so and then Foo.
    for (const std::string& file : {name + ".so", lower + ".so", name}) {
      std::string path = folder + "/" + file;
      if (IsFile(path)) return path;
    }
  }
  return "";
}

// The resource of a type and id in a loaded module's table.
APIRET FindResource(HMODULE hmod, ULONG type, ULONG id, const OS2RESOURCE** out) {
  // Handle 0 finds the running program's entry, so its own resources are searched the same way. If
  // a type and id occur twice, the first entry wins. The result points into the module's table.
  os2::LoadedModule m;
  if (!os2::ModuleRegistry::Instance().Find(hmod, &m)) return ERROR_INVALID_HANDLE;
  if (m.resources != nullptr)
    for (ULONG i = 0; i < m.resources->cResources; ++i) {
      const OS2RESOURCE& r = m.resources->resources[i];
      if (r.type == type && r.id == id) {
        *out = &r;
        return NO_ERROR;
      }
    }
  return ERROR_RESOURCE_NOT_FOUND;
}

void CopyName(PSZ out, ULONG cb, const std::string& text) {
  if (out == nullptr || cb == 0) return;
  // Text that is too long is cut to leave room for the terminator: "module" with cb 4 becomes
  // "mod". Callers that must not cut check the size first, as DosQueryModuleName does.
  std::size_t n = std::min<std::size_t>(text.size(), cb - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

extern "C" {

// Replaces the whole chosen list, and null empties it. Folders are not checked here; Resolve drops
// the relative ones when it splits the list.
APIRET APIENTRY DosSetExtLIBPATH(PCSZ pszExtLIBPATH, ULONG flags) {
  if (flags != BEGIN_LIBPATH && flags != END_LIBPATH) return ERROR_INVALID_PARAMETER;
  ExtLibPath& paths = LibPaths();
  std::lock_guard lock(paths.mutex);
  (flags == BEGIN_LIBPATH ? paths.begin : paths.end) = pszExtLIBPATH ? pszExtLIBPATH : "";
  return NO_ERROR;
}

APIRET APIENTRY DosQueryExtLIBPATH(PSZ pszExtLIBPATH, ULONG flags) {
  if (pszExtLIBPATH == nullptr) return ERROR_INVALID_PARAMETER;
  if (flags != BEGIN_LIBPATH && flags != END_LIBPATH) return ERROR_INVALID_PARAMETER;
  ExtLibPath& paths = LibPaths();
  std::lock_guard lock(paths.mutex);
  // The platform's buffer for this call is 1024 bytes.
  CopyName(pszExtLIBPATH, 1024, flags == BEGIN_LIBPATH ? paths.begin : paths.end);
  return NO_ERROR;
}

// On failure pszObjName receives the name, the path or the loader's message, cut to fit. On
// success it is left alone.
APIRET APIENTRY DosLoadModule(PSZ pszObjName, ULONG cbObjName, PCSZ pszModName, PHMODULE phmod) {
  if (pszModName == nullptr || phmod == nullptr || *pszModName == '\0')
    return ERROR_INVALID_PARAMETER;
  std::string name = pszModName;
  // A relative path is refused here, because Resolve would return "" for it and it could not be
  // told from a missing file.
  if (name.find('/') != std::string::npos && name[0] != '/') {
    CopyName(pszObjName, cbObjName, name);
    return ERROR_INVALID_NAME;
  }
  std::string path = Resolve(name);
  if (path.empty()) {
    CopyName(pszObjName, cbObjName, name);
    // A slash at this point means an absolute path, so the file itself is missing. Without one,
    // the folder search found nothing.
    return name.find('/') != std::string::npos ? ERROR_FILE_NOT_FOUND : ERROR_MOD_NOT_FOUND;
  }
  std::string dl_error;
  APIRET rc = os2::ModuleRegistry::Instance().Load(path, phmod, &dl_error);
  // dl_error stays empty when dlopen worked but the registry had no free slot, so the path is
  // reported instead.
  if (rc != NO_ERROR) CopyName(pszObjName, cbObjName, dl_error.empty() ? path : dl_error);
  return rc;
}

APIRET APIENTRY DosFreeModule(HMODULE hmod) { return os2::ModuleRegistry::Instance().Free(hmod); }

// A nonzero ordinal takes precedence and pszName is then ignored. Both routes end in a symbol name
// for dlsym.
APIRET APIENTRY DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PFN* ppfn) {
  if (ppfn == nullptr) return ERROR_INVALID_PARAMETER;
  *ppfn = nullptr;
  os2::LoadedModule m;
  if (!os2::ModuleRegistry::Instance().Find(hmod, &m)) return ERROR_INVALID_HANDLE;
  const char* symbol = pszName;
  // Ordinals exist only in the module's table, so a module without one can be queried by name
  // alone. The loop runs to the end, so a later entry with the same ordinal wins.
  if (ordinal != 0) {
    symbol = nullptr;
    if (m.table != nullptr)
      for (ULONG i = 0; i < m.table->cExports; ++i)
        if (m.table->exports[i].ordinal == ordinal) symbol = m.table->exports[i].name;
    if (symbol == nullptr) return ERROR_INVALID_ORDINAL;
  } else if (symbol == nullptr || *symbol == '\0') {
    return ERROR_INVALID_PARAMETER;
  } else if (m.table != nullptr) {
    // A module with a table exports only what the table lists.
    bool listed = false;
    // dlsym also searches the module's dependencies, so this check keeps their symbols from being
    // returned as the module's own.
    for (ULONG i = 0; i < m.table->cExports; ++i)
      listed = listed || std::strcmp(m.table->exports[i].name, symbol) == 0;
    if (!listed) return ERROR_PROC_NOT_FOUND;
  }
  void* address = dlsym(m.dl, symbol);
  if (address == nullptr) return ERROR_PROC_NOT_FOUND;
  *ppfn = reinterpret_cast<PFN>(address);
  return NO_ERROR;
}

APIRET APIENTRY DosQueryModuleName(HMODULE hmod, ULONG cbName, PCHAR pch) {
  if (pch == nullptr || cbName == 0) return ERROR_INVALID_PARAMETER;
  os2::LoadedModule m;
  if (!os2::ModuleRegistry::Instance().Find(hmod, &m)) return ERROR_INVALID_HANDLE;
  std::string path = m.path;
  // The registry stores no path for the running program, so it is read from /proc. readlink writes
  // no terminator, which is why the string is built from the returned length.
  if (hmod == 0) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : "";
  }
  // A path that does not fit is refused before CopyName could cut it. "/lib/a.so" has 9 characters
  // and needs cbName of at least 10.
  if (path.size() + 1 > cbName) return ERROR_BAD_LENGTH_OR_OVERFLOW;
  CopyName(pch, cbName, path);
  return NO_ERROR;
}

// Finds a module that is already loaded, without loading it or adding to its count, so no
// DosFreeModule is owed for the handle.
APIRET APIENTRY DosQueryModuleHandle(PCSZ pszModname, PHMODULE phmod) {
  if (pszModname == nullptr || phmod == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name = pszModname;
  // The result must equal the path given to Load. A bare name is resolved with the current search
  // lists, so changing them after a load can lead to another file and a miss.
  std::string path = name.find('/') != std::string::npos ? name : Resolve(name);
  HMODULE h = path.empty() ? 0 : os2::ModuleRegistry::Instance().FindByPath(path);
  if (h == 0) return ERROR_MOD_NOT_FOUND;
  *phmod = h;
  return NO_ERROR;
}

// Null means either an invalid handle or a module without a table. The table belongs to the module
// and goes away with it.
const OS2MODULETABLE* Os2QueryModuleTable(HMODULE hmod) {
  os2::LoadedModule m;
  if (!os2::ModuleRegistry::Instance().Find(hmod, &m)) return nullptr;
  return m.table;
}

// Hands out the module's own data without copying it, so the pointer is valid only until the
// module is unloaded. The cast drops const because the platform's signature has none; it does not
// make the data writable.
APIRET APIENTRY DosGetResource(HMODULE hmod, ULONG idType, ULONG idName, PPVOID ppb) {
  if (ppb == nullptr) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  const OS2RESOURCE* r = nullptr;
  if (APIRET rc = FindResource(hmod, idType, idName, &r); rc != NO_ERROR) return rc;
  *ppb = const_cast<void*>(r->data);
  return NO_ERROR;
}

// DosGetResource allocates nothing, so there is nothing to release and only null is refused.
APIRET APIENTRY DosFreeResource(PVOID pb) {
  return pb == nullptr ? ERROR_INVALID_PARAMETER : NO_ERROR;
}

// Uses the same lookup as DosGetResource, so the size belongs to the data that call returns. On
// failure *pulsize is unchanged.
APIRET APIENTRY DosQueryResourceSize(HMODULE hmod, ULONG idt, ULONG idn, PULONG pulsize) {
  if (pulsize == nullptr) return ERROR_INVALID_PARAMETER;
  const OS2RESOURCE* r = nullptr;
  if (APIRET rc = FindResource(hmod, idt, idn, &r); rc != NO_ERROR) return rc;
  *pulsize = r->cb;
  return NO_ERROR;
}

}  // extern "C"
