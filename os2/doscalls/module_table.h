// module_table.h - the loaded modules of this process, behind their 32-bit handles.
//
// dlopen handles are pointers; the platform's HMODULE is 32 bits on every build, so modules
// live in one registry that hands out small numbers (never 0) and counts loads, as the
// platform does: loading a module twice gives the same handle, and it is unloaded when the last
// DosFreeModule comes. The registry is the one owner of module state in this layer.
#pragma once

#include <os2ext.h>

#include <mutex>
#include <string>
#include <vector>

namespace os2 {

struct LoadedModule {
  HMODULE handle = 0;
  void* dl = nullptr;
  std::string path;  // the file that was opened (or "" for the running program)
  int loads = 0;
  const OS2MODULETABLE* table = nullptr;
  const OS2RESOURCETABLE* resources = nullptr;
};

class ModuleRegistry {
 public:
  static ModuleRegistry& Instance();

  // Opens (or references again) the module at an absolute Linux path.
  APIRET Load(const std::string& path, HMODULE* out, std::string* dl_error);
  APIRET Free(HMODULE hmod);
  // Copies what the caller needs under the lock; false when the handle names no module.
  bool Find(HMODULE hmod, LoadedModule* out);
  HMODULE FindByPath(const std::string& path);

 private:
  ModuleRegistry();
  std::mutex mutex_;
  std::vector<LoadedModule> modules_;  // index + 1 is the low part of the handle
  ULONG next_generation_ = 1;
};

}  // namespace os2
