// module_table.cpp - the process's module registry over dlopen.
//
// Handle = (generation << 8) | slot + 1, so a freed and reused slot never answers to an old
// handle. Slot 0 is the running program itself (HMODULE 0 is accepted as a name for it by the
// resource calls). A file is looked at before dlopen maps it (module_file.h): a module cut
// short would otherwise end the process with a bus error at its first touch.
#include "module_table.h"

#include <dlfcn.h>

#include "module_file.h"

namespace os2 {
namespace {

// The low byte of a handle is the index in modules_, and the bits above it are the generation. The
// first module loaded goes in slot 1 with generation 1, so its handle is 0x101.
constexpr ULONG kSlotBits = 8;
constexpr ULONG kSlotMask = (1u << kSlotBits) - 1;

// Looks up a table the module exports by symbol name. A symbol whose magic differs counts as no
// table, so the callers test only for null. The pointer leads into the module's image and lasts
// only while the module is loaded.
template <typename T>
const T* TableOf(void* dl, const char* symbol) {
  auto* table = static_cast<const T*>(dlsym(dl, symbol));
  if (table != nullptr && table->magic != OS2_MODULE_MAGIC) return nullptr;
  return table;
}

}  // namespace

ModuleRegistry& ModuleRegistry::Instance() {
  static ModuleRegistry registry;
  return registry;
}

// The running program takes slot 0 with one load that Free never drops, so searches for a free
// slot can start at 1.
ModuleRegistry::ModuleRegistry() {
  LoadedModule self;
  self.dl = dlopen(nullptr, RTLD_NOW);
  self.loads = 1;
  self.handle = 0;
  self.table = TableOf<OS2MODULETABLE>(self.dl, OS2_MODULE_TABLE_SYMBOL);
  self.resources = TableOf<OS2RESOURCETABLE>(self.dl, OS2_RESOURCE_TABLE_SYMBOL);
  modules_.push_back(self);
}

APIRET ModuleRegistry::Load(const std::string& path, HMODULE* out, std::string* dl_error) {
  std::lock_guard lock(mutex_);
  for (LoadedModule& m : modules_) {
    if (m.loads > 0 && m.handle != 0 && m.path == path) {
      ++m.loads;
      *out = m.handle;
      return NO_ERROR;
    }
  }
  std::string why;
  if (APIRET rc = CheckModuleFile(path, &why); rc != NO_ERROR) {
    if (dl_error != nullptr) *dl_error = why;
    return rc;
  }
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    if (dl_error != nullptr) {
      const char* e = dlerror();
      *dl_error = e != nullptr ? e : "unknown error";
    }
    return ERROR_MOD_NOT_FOUND;
  }
  std::size_t slot = 1;
  while (slot < modules_.size() && modules_[slot].loads > 0) ++slot;
  if (slot > kSlotMask) {
    dlclose(dl);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  if (slot == modules_.size()) modules_.emplace_back();
  LoadedModule& m = modules_[slot];
  m.dl = dl;
  m.path = path;
  m.loads = 1;
  m.handle = (next_generation_++ << kSlotBits) | static_cast<ULONG>(slot);
  m.table = TableOf<OS2MODULETABLE>(dl, OS2_MODULE_TABLE_SYMBOL);
  m.resources = TableOf<OS2RESOURCETABLE>(dl, OS2_RESOURCE_TABLE_SYMBOL);
  *out = m.handle;
  return NO_ERROR;
}

APIRET ModuleRegistry::Free(HMODULE hmod) {
  std::lock_guard lock(mutex_);
  ULONG slot = hmod & kSlotMask;
  if (hmod == 0 || slot >= modules_.size() || modules_[slot].handle != hmod ||
      modules_[slot].loads == 0)
    return ERROR_INVALID_HANDLE;
  LoadedModule& m = modules_[slot];
  if (--m.loads == 0) {
    dlclose(m.dl);
    // Clearing the entry drops pointers into the closed module and marks the slot free. The vector
    // does not shrink, so other modules keep their slots.
    m = LoadedModule{};
  }
  return NO_ERROR;
}

// The caller gets a copy because another thread's Load may move the vector's elements. The copied
// dl and table pointers still depend on the module staying loaded.
bool ModuleRegistry::Find(HMODULE hmod, LoadedModule* out) {
  std::lock_guard lock(mutex_);
  ULONG slot = hmod & kSlotMask;
  if (slot >= modules_.size() || modules_[slot].loads == 0 || modules_[slot].handle != hmod)
    return false;
  *out = modules_[slot];
  return true;
}

HMODULE ModuleRegistry::FindByPath(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (const LoadedModule& m : modules_)
    if (m.loads > 0 && m.handle != 0 && m.path == path) return m.handle;
  return 0;
}

}  // namespace os2
