// screen_module.cpp - finding and loading the screen module, once.
//
// The module is looked for by its full name in the program's own library folder (never on a
// search path, so no library of that name elsewhere is taken), bound at once (RTLD_NOW: a
// module that does not fit the program fails here with the loader's reason, not later in a
// call) and never unloaded: the fatal-signal handlers may call into it until the exit.
#include "ui/screen_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace mirravane {

namespace {

struct Loaded {
  const ScreenModule* module = nullptr;
  std::string error;
};

Loaded Load() {
  Loaded loaded;
  const std::string path = ScreenModulePath();
  if (path.empty()) {
    loaded.error = "cannot find the program's own folder for " + std::string(kScreenModuleFile);
    return loaded;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    loaded.error = why != nullptr ? why : path + ": cannot be loaded";
    return loaded;
  }
  auto entry = reinterpret_cast<ScreenModuleEntry>(dlsym(handle, kScreenModuleEntry));
  const ScreenModule* module = entry != nullptr ? entry() : nullptr;
  if (module == nullptr || module->size != sizeof(ScreenModule)) {
    loaded.error = path + ": not the screen module of this mirravane";
    dlclose(handle);
    return loaded;
  }
  loaded.module = module;
  return loaded;
}

}  // namespace

std::string ScreenModulePath() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::filesystem::path program(std::string(self, static_cast<std::size_t>(n)));
  // The link names the program's real file, so bin/.. is the folder above it.
  return (program.parent_path() / MIRRAVANE_LIB_RELDIR / kScreenModuleFile)
      .lexically_normal()
      .string();
}

const ScreenModule* LoadScreenModule(std::string* error) {
  static const Loaded loaded = Load();
  if (loaded.module == nullptr && error != nullptr) *error = loaded.error;
  return loaded.module;
}

}  // namespace mirravane
